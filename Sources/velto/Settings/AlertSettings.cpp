/*
 * Works out the alert rule in force for a reading. AlertDefaults supplies the default rule,
 * thresholdRange bounds which stored thresholds are accepted, and merged lays the stored switch,
 * thresholds and duration over it. Each stored field is checked on its own, and any field that
 * fails its check keeps the default.
 */
#include "Settings/AlertSettings.h"

#include "Settings/SettingsRules.h"

#include <cmath>

namespace velto::AlertSettings {

namespace {

/// The stored number when it is one and finite.
std::optional<double> finiteNumber(const std::optional<QJsonValue>& stored) {
    // Only JSON numbers count: a string or a Bool gives no value.
    if (!stored || !stored->isDouble())
        return std::nullopt;
    const double number = stored->toDouble();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

/// The stored threshold when it is a number within @p range.
std::optional<double> threshold(const std::optional<QJsonValue>& stored, ThresholdRange range) {
    const std::optional<double> number = finiteNumber(stored);
    // With an empty range (low above high), no number is contained, so no stored threshold is ever
    // accepted.
    return number && range.contains(*number) ? number : std::nullopt;
}

bool inOrder(double warning, double critical, AlertDirection direction) {
    // A NaN critical means no critical level, and it pairs with any warning.
    return std::isnan(critical) || AlertRules::isBeyond(critical, warning, direction);
}

} // namespace

AlertDefaults::ReadingShape shapeOf(const Reading& reading) {
    AlertDefaults::ReadingShape shape;
    shape.key = reading.key.toStdString();
    shape.maximum = reading.maximum;
    switch (reading.unit) {
    case ReadingUnit::Ratio:
        shape.scale = AlertDefaults::Scale::Ratio;
        break;
    case ReadingUnit::DegreesCelsius:
        shape.scale = AlertDefaults::Scale::Celsius;
        break;
    // Bytes, rates, rpm, watts, seconds and counts all fall here and are bounded by the reading's
    // maximum.
    default:
        shape.scale = AlertDefaults::Scale::Other;
        break;
    }
    return shape;
}

ThresholdRange thresholdRange(const AlertDefaults::ReadingShape& reading) {
    switch (reading.scale) {
    case AlertDefaults::Scale::Ratio:
        return {0.0, 1.0};
    case AlertDefaults::Scale::Celsius:
        return {0.0, kHottest};
    case AlertDefaults::Scale::Other:
        break;
    }
    if (std::isfinite(reading.maximum) && reading.maximum > 0.0)
        return {0.0, reading.maximum};
    // Low above high: a range that contains nothing.
    return {1.0, 0.0};
}

AlertRule merged(const AlertRule& defaults, ThresholdRange range, const StoredAlert& stored) {
    AlertRule rule = defaults;
    // The AND means a stored switch can turn a rule off but never on while the defaults have it
    // off.
    rule.enabled = defaults.enabled && SettingsRules::objectAsBool(stored.enabled, true);

    const double warning = threshold(stored.warning, range).value_or(defaults.warning);
    double critical = defaults.critical;
    // A stored null means no critical level. A stored number out of range, or a value of the wrong
    // type, keeps the default.
    if (stored.critical && stored.critical->isNull())
        critical = AlertRule::kNone;
    else if (const std::optional<double> number = threshold(stored.critical, range))
        critical = *number;
    // An out-of-order pair drops both stored thresholds, even one that was valid alone. For
    // example, direction Above with warning 0.9 and critical 0.8 keeps both defaults.
    if (inOrder(warning, critical, rule.direction)) {
        rule.warning = warning;
        rule.critical = critical;
    }

    const std::optional<double> duration = finiteNumber(stored.duration);
    // For example, 0.5 s is rejected, 60 s is taken, and 100000 s is rejected for being over
    // 86400.
    if (duration && *duration >= kShortestDuration && *duration <= kLongestDuration)
        rule.duration = *duration;
    return rule;
}

AlertRule ruleFor(const AlertDefaults::ReadingShape& reading, const StoredAlert& stored,
                  bool notify) {
    const AlertRule defaults = AlertDefaults::ruleFor(reading, notify);
    // No default rule means the stored values are ignored and the empty-keyed rule is returned as
    // it is.
    if (defaults.key.empty())
        return defaults;
    return merged(defaults, thresholdRange(reading), stored);
}

QJsonValue criticalValue(double critical) {
    return std::isnan(critical) ? QJsonValue(QJsonValue::Null) : QJsonValue(critical);
}

} // namespace velto::AlertSettings
