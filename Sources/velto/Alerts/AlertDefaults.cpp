#include "Alerts/AlertDefaults.h"

#include <cmath>
#include <string_view>

namespace velto::AlertDefaults {

namespace {

constexpr double kTemperatureMargin = 3.0;
constexpr double kShareMargin = 0.05;
// Below the driver's critical value by this much, a sensor warns.
constexpr double kBelowCritical = 5.0;
// Where the driver names no critical value, or one no sensor in a computer has (0, 255).
constexpr double kTemperatureFallback = 90.0;
constexpr double kLowestCritical = 40.0;
constexpr double kHighestCritical = 130.0;

// How long each kind of reading must stay beyond before it warns.
constexpr double kCPUDuration = 120.0;
constexpr double kMemoryDuration = 60.0;
constexpr double kTemperatureDuration = 10.0;
constexpr double kDiskDuration = 60.0;
constexpr double kGPUDuration = 300.0;
// A remote host is down once the server missed a minute of its scrapes.
constexpr double kRemoteDownDuration = 60.0;

bool hasMiddle(std::string_view key, std::string_view prefix, std::string_view suffix) {
    return key.size() > prefix.size() + suffix.size() && key.starts_with(prefix) &&
           key.ends_with(suffix);
}

bool isBelievableCritical(double critical) {
    return std::isfinite(critical) && critical >= kLowestCritical && critical <= kHighestCritical;
}

/// The top of the reading's scale: 1 for a ratio, its maximum where it has a usable one.
double scaleTop(const ReadingShape& reading) {
    if (reading.scale == Scale::Ratio) {
        return 1.0;
    }
    if (reading.scale == Scale::Other && std::isfinite(reading.maximum) && reading.maximum > 0.0) {
        return reading.maximum;
    }
    return AlertRule::kNone;
}

/// A rule on a share of the reading's scale: @p warning and @p critical are shares.
AlertRule shareRule(const ReadingShape& reading, AlertDirection direction, double warning,
                    double critical, double duration) {
    const double top = scaleTop(reading);
    if (std::isnan(top)) {
        return {};
    }
    AlertRule rule;
    rule.key = reading.key;
    rule.direction = direction;
    rule.warning = warning * top;
    rule.critical = critical * top;
    rule.duration = duration;
    rule.margin = margin(reading.scale, top);
    return rule;
}

AlertRule temperatureRule(const ReadingShape& reading) {
    AlertRule rule;
    rule.key = reading.key;
    rule.direction = AlertDirection::Above;
    rule.warning = temperatureWarning(reading.maximum);
    rule.critical = isBelievableCritical(reading.maximum) ? reading.maximum : AlertRule::kNone;
    rule.duration = kTemperatureDuration;
    rule.margin = kTemperatureMargin;
    return rule;
}

/// Battery charge, which counts only while the battery discharges: the gauge reads 1 then
/// ("battery.BAT0.discharging", beside "battery.BAT0.charge") and 0 on the charger or
/// full. Its time to empty would not do: firmware that gives no rate leaves it unknown
/// while the battery runs down.
AlertRule batteryRule(const ReadingShape& reading) {
    AlertRule rule =
        shareRule(reading, AlertDirection::Below, 0.10, 0.05, AlertRule::kDefaultDuration);
    if (!rule.key.empty()) {
        const std::string_view key = reading.key;
        rule.condition.key =
            std::string(key.substr(0, key.size() - std::string_view("charge").size())) +
            "discharging";
        rule.condition.direction = AlertDirection::Above;
        rule.condition.threshold = 0.5;
    }
    return rule;
}

} // namespace

double margin(Scale scale, double maximum) {
    switch (scale) {
    case Scale::Ratio:
        return kShareMargin;
    case Scale::Celsius:
        return kTemperatureMargin;
    case Scale::Other:
        break;
    }
    return std::isfinite(maximum) && maximum > 0.0 ? kShareMargin * maximum : AlertRule::kNone;
}

double temperatureWarning(double critical) {
    return isBelievableCritical(critical) ? critical - kBelowCritical : kTemperatureFallback;
}

AlertRule ruleFor(const ReadingShape& reading, bool enabled) {
    const std::string_view key = reading.key;
    AlertRule rule;
    if (key == "cpu.total" && reading.scale == Scale::Ratio) {
        rule = shareRule(reading, AlertDirection::Above, 0.90, AlertRule::kNone, kCPUDuration);
    } else if (key == "ram.used" && reading.scale != Scale::Celsius) {
        rule = shareRule(reading, AlertDirection::Above, 0.90, 0.97, kMemoryDuration);
    } else if (key == "gpu.utilization" && reading.scale == Scale::Ratio) {
        rule = shareRule(reading, AlertDirection::Above, 0.95, AlertRule::kNone, kGPUDuration);
    } else if (key.starts_with("sensors.") && reading.scale == Scale::Celsius) {
        rule = temperatureRule(reading);
    } else if (hasMiddle(key, "disk.", ".used") && reading.scale != Scale::Celsius) {
        rule = shareRule(reading, AlertDirection::Above, 0.95, 0.99, kDiskDuration);
    } else if ((key == "battery.charge" || hasMiddle(key, "battery.", ".charge")) &&
               reading.scale != Scale::Celsius) {
        rule = batteryRule(reading);
    } else if (hasMiddle(key, "remote.", ".cpu") && reading.scale == Scale::Ratio) {
        rule = shareRule(reading, AlertDirection::Above, 0.90, AlertRule::kNone, kCPUDuration);
    } else if (hasMiddle(key, "remote.", ".memory") && reading.scale == Scale::Ratio) {
        rule = shareRule(reading, AlertDirection::Above, 0.90, 0.97, kMemoryDuration);
    } else if (hasMiddle(key, "remote.", ".up") && reading.scale == Scale::Other) {
        rule =
            shareRule(reading, AlertDirection::Below, 0.5, AlertRule::kNone, kRemoteDownDuration);
    }
    rule.enabled = enabled && !rule.key.empty();
    return rule;
}

std::vector<AlertRule> rulesFor(std::span<const ReadingShape> readings, bool enabled) {
    std::vector<AlertRule> rules;
    for (const ReadingShape& reading : readings) {
        AlertRule rule = ruleFor(reading, enabled);
        if (!rule.key.empty()) {
            rules.push_back(std::move(rule));
        }
    }
    return rules;
}

} // namespace velto::AlertDefaults
