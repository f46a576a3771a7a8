/*
 * Turns one tick's readings into the Prometheus text exposition format. rule matches each
 * reading's key and unit against exact keys and key patterns (per core, GPU, interface, sensor,
 * disk, battery, remote host) to get a family name, help text and labels. A key no rule takes, or
 * one taken with another unit than its rule expects, gets a name built from the key by fallback,
 * with the key itself as a label. exposition gathers all samples by family in a sorted map, adds
 * the plug-in tick costs and resident memory, then writes HELP, TYPE and sample lines family by
 * family.
 */
#include "Metrics/MetricsExposition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace velto::MetricsExposition {
namespace {

// substr(0, n) clamps n to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// The size check comes first because substr with a start past the end would throw
// std::out_of_range.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// An empty text is not decimal, so "cpu.core." with no index gets no per-core name and falls back.
bool isDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// known = true marks a name from a rule; exposition checks it before adding the installed-memory
// gauge.
MetricName known(std::string family, std::string help, Labels labels = {}) {
    return {std::move(family), std::move(help), std::move(labels), true};
}

// A whole-gauge key with no varying part.
struct Fixed {
    const char* key;
    Unit unit;
    const char* family;
    const char* help;
};

// Checked first, by exact key: a key listed here but read in another unit gets nullopt at once,
// never reaches the later patterns, and so gets a fallback name.
constexpr Fixed kFixed[] = {
    {"cpu.total", Unit::Ratio, "velto_cpu_usage_ratio",
     "Share of time the processors were busy, all cores together."},
    {"ram.used", Unit::Bytes, "velto_ram_used_bytes", "Memory in use."},
    {"ram.wired", Unit::Bytes, "velto_ram_wired_bytes", "Memory the kernel holds."},
    {"ram.active", Unit::Bytes, "velto_ram_active_bytes", "Memory used recently."},
    {"ram.inactive", Unit::Bytes, "velto_ram_inactive_bytes", "Memory not used recently."},
    {"ram.compressed", Unit::Bytes, "velto_ram_compressed_bytes", "Memory held compressed."},
    {"ram.free", Unit::Bytes, "velto_ram_free_bytes", "Memory unused."},
    {"network.rx", Unit::BytesPerSecond, "velto_network_receive_bytes_per_second",
     "Bytes received per second, all interfaces together."},
    {"network.tx", Unit::BytesPerSecond, "velto_network_transmit_bytes_per_second",
     "Bytes sent per second, all interfaces together."},
    {"gpu.utilization", Unit::Ratio, "velto_gpu_utilization_ratio",
     "Share of time the graphics processors were busy."},
    {"disk.read", Unit::BytesPerSecond, "velto_disk_read_bytes_per_second",
     "Bytes read per second, all disks together."},
    {"disk.write", Unit::BytesPerSecond, "velto_disk_write_bytes_per_second",
     "Bytes written per second, all disks together."},
    {"remote.up", Unit::Count, "velto_remote_hosts_up",
     "Remote hosts whose exporter answers their Prometheus server."},
    {"remote.cpu", Unit::Ratio, "velto_remote_busiest_cpu_usage_ratio",
     "Share of time the busiest remote host's processors were busy."},
};

// A remote host's readings, "remote.<instance>.<what>": the instance ("nas:9100") may hold
// dots of its own, so the part is what follows the last one.
constexpr Fixed kRemoteParts[] = {
    {"up", Unit::Count, "velto_remote_up",
     "1 while each remote host's exporter answers its Prometheus server, else 0."},
    {"cpu", Unit::Ratio, "velto_remote_cpu_usage_ratio",
     "Share of time each remote host's processors were busy."},
    {"memory", Unit::Ratio, "velto_remote_memory_used_ratio",
     "Share of each remote host's memory in use."},
    {"rx", Unit::BytesPerSecond, "velto_remote_network_receive_bytes_per_second",
     "Bytes each remote host received per second, all interfaces but loopback."},
    {"tx", Unit::BytesPerSecond, "velto_remote_network_transmit_bytes_per_second",
     "Bytes each remote host sent per second, all interfaces but loopback."},
};

// rest is what follows "remote."; splitting at the last dot lets the instance keep its own dots,
// e.g. "nas.lan:9100.rx" gives instance "nas.lan:9100" and part "rx". No dot, or an empty instance
// (dot at 0), gets no rule.
std::optional<MetricName> remote(std::string_view rest, Unit unit) {
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    for (const Fixed& part : kRemoteParts) {
        if (rest.substr(dot + 1) == part.key && unit == part.unit) {
            return known(part.family, part.help, {{"instance", std::string(rest.substr(0, dot))}});
        }
    }
    return std::nullopt;
}

// A battery's readings: the key's last part, its unit, the family's middle and its help.
struct BatteryPart {
    const char* what;
    Unit unit;
    const char* name;
    const char* help;
};

// Each row names two families: velto_battery_combined_<name> for a key with no battery part,
// velto_battery_<name> with a battery label otherwise.
constexpr BatteryPart kBatteryParts[] = {
    {"charge", Unit::Ratio, "charge_ratio", "charge, a share of full"},
    {"timeToEmpty", Unit::Seconds, "time_to_empty_seconds", "time until empty"},
    {"timeToFull", Unit::Seconds, "time_to_full_seconds", "time until full"},
    {"power", Unit::Watts, "power_watts", "power drawn or charged"},
    {"health", Unit::Ratio, "health_ratio", "full capacity, a share of design capacity"},
    {"discharging", Unit::Count, "discharging", "1 while it discharges, else 0"},
};

// rest follows "battery.": "charge" alone is all batteries together, "BAT0.charge" is battery
// "BAT0". The split is at the last dot, so a battery name may hold dots; part and unit must both
// match one row.
std::optional<MetricName> battery(std::string_view rest, Unit unit) {
    const std::size_t dot = rest.rfind('.');
    const std::string_view what = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    for (const BatteryPart& part : kBatteryParts) {
        if (what != part.what || unit != part.unit) {
            continue;
        }
        if (dot == std::string_view::npos) {
            return known(std::string("velto_battery_combined_") + part.name,
                         std::string("All batteries as one: ") + part.help + '.');
        }
        // ".charge" would name an empty battery, which no rule takes.
        if (dot == 0) {
            return std::nullopt;
        }
        return known(std::string("velto_battery_") + part.name,
                     std::string("Each battery's ") + part.help + '.',
                     {{"battery", std::string(rest.substr(0, dot))}});
    }
    return std::nullopt;
}

// Two shapes follow "disk.": a mount point starting with '/' and ending ".used", where 5 is the
// length of ".used" ("/home.used" gives "/home", "/.used" gives "/"), and a device ending ".read"
// or ".write".
std::optional<MetricName> disk(std::string_view rest, Unit unit) {
    if (startsWith(rest, "/") && endsWith(rest, ".used") && unit == Unit::Ratio) {
        return known("velto_disk_used_ratio", "Share of each mounted file system in use.",
                     {{"mountpoint", std::string(rest.substr(0, rest.size() - 5))}});
    }
    // A mount-point key that is not a used ratio, or a device key not in bytes per second, gets no
    // rule here.
    if (startsWith(rest, "/") || unit != Unit::BytesPerSecond) {
        return std::nullopt;
    }
    for (const char* direction : {"read", "write"}) {
        const std::string tail = std::string(".") + direction;
        // The size check rejects an empty device: key "disk..read" leaves rest ".read", no longer
        // than its tail.
        if (endsWith(rest, tail) && rest.size() > tail.size()) {
            const std::string verb = direction == std::string_view("read") ? "read" : "written";
            return known(std::string("velto_disk_device_") + direction + "_bytes_per_second",
                         "Bytes " + verb + " per second on each disk.",
                         {{"device", std::string(rest.substr(0, rest.size() - tail.size()))}});
        }
    }
    return std::nullopt;
}

// Tries the exact keys, then each pattern in turn; nullopt sends nameFor to fallback. The offsets
// are prefix lengths: 9 for "cpu.core.", 11 for "network.rx." and "network.tx.", 8 for "sensors.",
// 5 for "disk.", 8 for "battery.", 7 for "remote.".
std::optional<MetricName> rule(std::string_view key, Unit unit) {
    for (const Fixed& fixed : kFixed) {
        if (key == fixed.key) {
            if (unit != fixed.unit) {
                return std::nullopt;
            }
            return known(fixed.family, fixed.help);
        }
    }
    if (startsWith(key, "cpu.core.") && isDecimal(key.substr(9)) && unit == Unit::Ratio) {
        return known("velto_cpu_core_usage_ratio", "Share of time each core was busy.",
                     {{"cpu", std::string(key.substr(9))}});
    }
    if (startsWith(key, "gpu.") && endsWith(key, ".utilization") && unit == Unit::Ratio) {
        // Cuts "gpu." (4 characters) and ".utilization" (12) off, so "gpu.1.utilization" leaves
        // index "1"; an index that is not decimal goes on to the later rules.
        const std::string_view index = key.substr(4, key.size() - 4 - 12);
        if (isDecimal(index)) {
            return known("velto_gpu_device_utilization_ratio",
                         "Share of time each graphics processor was busy.",
                         {{"gpu", std::string(index)}});
        }
    }
    for (const auto& [head, direction, verb] : {std::tuple("network.rx.", "receive", "received"),
                                                std::tuple("network.tx.", "transmit", "sent")}) {
        // Both prefixes are 11 characters; size above 11 keeps the interface non-empty, e.g.
        // "network.rx.eth0" gives device "eth0".
        if (startsWith(key, head) && key.size() > 11 && unit == Unit::BytesPerSecond) {
            return known(std::string("velto_network_interface_") + direction + "_bytes_per_second",
                         std::string("Bytes ") + verb + " per second on each interface.",
                         {{"device", std::string(key.substr(11))}});
        }
    }
    if (startsWith(key, "sensors.")) {
        const std::string_view rest = key.substr(8);
        const std::size_t dot = rest.find('.');
        // Splits at the first dot, so the chip holds none and the sensor may:
        // "sensors.chip0.temp.1" gives chip "chip0", sensor "temp.1". Both parts must be
        // non-empty.
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) {
            return std::nullopt;
        }
        Labels labels = {{"chip", std::string(rest.substr(0, dot))},
                         {"sensor", std::string(rest.substr(dot + 1))}};
        if (unit == Unit::Celsius) {
            return known("velto_sensors_temperature_celsius",
                         "Temperature of each hardware sensor.", std::move(labels));
        }
        if (unit == Unit::RevolutionsPerMinute) {
            return known("velto_sensors_fan_rpm", "Speed of each fan.", std::move(labels));
        }
        // Any other unit under "sensors." gets a fallback name.
        return std::nullopt;
    }
    if (startsWith(key, "disk.")) {
        return disk(key.substr(5), unit);
    }
    // The size check keeps a bare "battery." out of battery().
    if (startsWith(key, "battery.") && key.size() > 8) {
        return battery(key.substr(8), unit);
    }
    if (startsWith(key, "remote.")) {
        return remote(key.substr(7), unit);
    }
    return std::nullopt;
}

// Builds "velto_" plus the key, each run of characters outside [A-Za-z0-9_] turned into one
// underscore, then the unit's suffix: "fan.left-1" in Bytes gives "velto_fan_left_1_bytes". The
// whole key is kept as the "key" label, since different keys can collapse to one family name.
MetricName fallback(std::string_view key, Unit unit, std::string_view label) {
    std::string family = "velto_";
    bool pendingSeparator = false;
    for (char c : key) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) {
            pendingSeparator = true;
            continue;
        }
        // The separator waits until a word character follows and is skipped after an underscore,
        // so ".a" gives "velto_a", not "velto__a", and trailing runs add nothing.
        if (pendingSeparator && family.back() != '_') {
            family += '_';
        }
        pendingSeparator = false;
        family += c;
    }
    // With no suffix (Count) one trailing underscore is dropped instead: "a_" gives "velto_a".
    const std::string_view suffix = unitSuffix(unit);
    if (!suffix.empty()) {
        if (family.back() != '_') {
            family += '_';
        }
        family += suffix;
    } else if (family.back() == '_') {
        family.pop_back();
    }
    // The help is the reading's label when it has one, else the key itself.
    std::string help = label.empty() ? std::string(key) : std::string(label);
    return {std::move(family), std::move(help), {{"key", std::string(key)}}, false};
}

struct Sample {
    Labels labels;
    double value;
};

// type starts as "gauge"; add overwrites it from the first sample of the family.
struct Family {
    std::string help;
    const char* type = "gauge";
    std::vector<Sample> samples;
};

// The first sample added to a family fixes its help and type; later calls with the same name keep
// them. A sample whose labels equal an earlier one's is dropped, so the first value wins and no
// series is written twice.
void add(std::map<std::string, Family>& families, const std::string& name, const std::string& help,
         const char* type, Labels labels, double value) {
    Family& family = families[name];
    if (family.samples.empty()) {
        family.help = help;
        family.type = type;
    }
    const bool repeated = std::any_of(family.samples.begin(), family.samples.end(),
                                      [&](const Sample& s) { return s.labels == labels; });
    if (!repeated) {
        family.samples.push_back({std::move(labels), value});
    }
}

// Writes one line such as name{cpu="0"} 0.5; label names go out as they stand, only the values are
// escaped.
void writeSample(std::string& out, const std::string& name, const Sample& sample) {
    out += name;
    if (!sample.labels.empty()) {
        out += '{';
        for (std::size_t i = 0; i < sample.labels.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += sample.labels[i].first;
            out += "=\"";
            out += escapeLabelValue(sample.labels[i].second);
            out += '"';
        }
        out += '}';
    }
    out += ' ';
    out += formatValue(sample.value);
    out += '\n';
}

/// @p text with backslashes and line feeds escaped, and double quotes where @p quotes.
std::string escaped(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || (quotes && c == '"')) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Count has no suffix, so fallback names for counts end with the key's own last part.
std::string_view unitSuffix(Unit unit) {
    switch (unit) {
    case Unit::Ratio:
        return "ratio";
    case Unit::Bytes:
        return "bytes";
    case Unit::BytesPerSecond:
        return "bytes_per_second";
    case Unit::Celsius:
        return "celsius";
    case Unit::RevolutionsPerMinute:
        return "rpm";
    case Unit::Watts:
        return "watts";
    case Unit::Seconds:
        return "seconds";
    case Unit::Count:
        return "";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

MetricName nameFor(std::string_view key, Unit unit, std::string_view label) {
    if (std::optional<MetricName> named = rule(key, unit)) {
        return std::move(*named);
    }
    return fallback(key, unit, label);
}

std::string escapeLabelValue(std::string_view value) {
    return escaped(value, true);
}

std::string escapeHelp(std::string_view text) {
    return escaped(text, false);
}

// NaN and the infinities are spelled as the text format expects; other values use to_chars'
// shortest form that reads back to the same double, e.g. 0.1 gives "0.1" and 1e21 gives "1e+21".
// 32 characters hold any such form.
std::string formatValue(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string exposition(std::span<const Reading> readings, const OwnCost& cost) {
    std::map<std::string, Family> families;
    for (const Reading& reading : readings) {
        // A NaN reading yields no sample at all; infinite values still pass and are written as
        // +Inf or -Inf.
        if (std::isnan(reading.value)) {
            continue;
        }
        MetricName name = nameFor(reading.key, reading.unit, reading.label);
        // Only a rule-named ram.used (unit Bytes) with a finite maximum adds the installed-memory
        // gauge; ram.used read in another unit gets a fallback name and adds none.
        if (name.known && reading.key == "ram.used" && std::isfinite(reading.maximum)) {
            add(families, "velto_ram_total_bytes", "Memory installed, as the kernel counts it.",
                "gauge", {}, reading.maximum);
        }
        add(families, name.family, name.help, "gauge", std::move(name.labels), reading.value);
    }
    // Negative or non-finite plug-in costs are left out rather than written into a counter.
    for (const auto& [plugin, seconds] : cost.pluginTickSeconds) {
        if (std::isfinite(seconds) && seconds >= 0) {
            add(families, "velto_plugin_tick_seconds_total",
                "Processor time spent in each plug-in's ticks.", "counter", {{"plugin", plugin}},
                seconds);
        }
    }
    if (std::isfinite(cost.residentBytes) && cost.residentBytes >= 0) {
        add(families, "velto_process_resident_memory_bytes", "Resident memory of velto.", "gauge",
            {}, cost.residentBytes);
    }

    std::string out;
    // The map keeps families in name order, so the output is sorted by family while each family's
    // samples keep the order they were added.
    for (const auto& [name, family] : families) {
        out += "# HELP " + name + ' ' + escapeHelp(family.help) + '\n';
        out += "# TYPE " + name + ' ' + family.type + '\n';
        for (const Sample& sample : family.samples) {
            writeSample(out, name, sample);
        }
    }
    return out;
}

} // namespace velto::MetricsExposition
