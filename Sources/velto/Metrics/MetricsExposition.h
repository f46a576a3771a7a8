#pragma once

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/**
 * The readings as the text a Prometheus server scrapes (text exposition format 0.0.4).
 *
 * Every built-in reading key has a rule that names its metric family
 * `velto_<widget>_<what>_<unit>` in base units and moves the varying part of the key
 * (core, interface, mount point, sensor, battery) into a label. A family holds either
 * the whole of a gauge or its parts, never both: "cpu.total" is `velto_cpu_usage_ratio`,
 * "cpu.core.3" is `velto_cpu_core_usage_ratio{cpu="3"}`, so that a sum over a family
 * never counts a machine twice.
 *
 * A key no rule knows (a third-party gauge's) still appears: its family is "velto_"
 * followed by the key with every run of characters outside [A-Za-z0-9_] made one "_",
 * then the unit's suffix, and the whole key is kept in a `key` label so that two keys
 * that sanitise alike stay apart: "weather.out-side" in degrees Celsius is
 * `velto_weather_out_side_celsius{key="weather.out-side"}`.
 *
 * Pure: no Qt, no state.
 */
namespace velto::MetricsExposition {

/// What a reading's value counts, as the kit's reading units.
enum class Unit {
    Ratio,
    Bytes,
    BytesPerSecond,
    Celsius,
    RevolutionsPerMinute,
    Watts,
    Seconds,
    Count,
};

/// One reading as it is exposed.
struct Reading {
    std::string key;
    /// The text for people, the help of a family no rule knows.
    std::string label;
    double value = std::numeric_limits<double>::quiet_NaN();
    Unit unit = Unit::Ratio;
    double maximum = std::numeric_limits<double>::quiet_NaN();
};

using Labels = std::vector<std::pair<std::string, std::string>>;

/// Where one reading goes: its family, the family's help and the sample's labels.
struct MetricName {
    std::string family;
    std::string help;
    Labels labels;
    /// Whether a rule named it; false for the fallback.
    bool known = false;
};

/// What velto itself costs, as the caller measured it.
struct OwnCost {
    /// CPU seconds spent in each plug-in's ticks since start, by plug-in id.
    std::vector<std::pair<std::string, double>> pluginTickSeconds;
    /// The process's resident memory; NaN when unknown.
    double residentBytes = std::numeric_limits<double>::quiet_NaN();
};

/// The family, help and labels of a reading keyed @p key in @p unit. A rule applies only
/// to the unit it expects; a key in another unit takes the fallback. @p label is the help
/// of the fallback.
MetricName nameFor(std::string_view key, Unit unit, std::string_view label);

/// The suffix a family in @p unit ends with, without the leading "_"; empty for counts.
std::string_view unitSuffix(Unit unit);

/// @p value as a label value: backslash, double quote and line feed escaped.
std::string escapeLabelValue(std::string_view value);
/// @p text as help: backslash and line feed escaped.
std::string escapeHelp(std::string_view text);
/// @p value as a sample value: the shortest text that reads back as the same double,
/// "+Inf" and "-Inf" for infinities.
std::string formatValue(double value);

/**
 * The whole exposition: every reading of @p readings that has a value, one `# HELP` and
 * one `# TYPE` per family, families sorted by name and samples in the order given, then
 * velto's own cost. A reading whose value is NaN is left out, as is a second sample with
 * the same family and labels as an earlier one (a scrape with a repeated series is
 * refused whole). "ram.used" also gives `velto_ram_total_bytes` from its maximum.
 * Ends with a line feed unless empty.
 */
std::string exposition(std::span<const Reading> readings, const OwnCost& cost);

} // namespace velto::MetricsExposition
