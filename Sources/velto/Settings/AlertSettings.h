#pragma once

#include "Alerts/AlertDefaults.h"
#include "Alerts/AlertRule.h"

#include <QJsonValue>
#include <VeltoPluginKit/GaugeReadings.h>
#include <optional>

/**
 * How the stored alert settings turn the default rule of a reading into the rule in force.
 * Pure: the store passes in what the domain holds under "alert.<reading key>.<field>".
 *
 * Thresholds are stored in the reading's own unit (a ratio from 0 to 1, bytes, °C), the
 * duration in seconds. A stored value of the wrong type, not finite, outside the
 * reading's scale, or a pair of thresholds in the wrong order for the rule's direction,
 * reads as the default: a hand-edited file never yields a rule that cannot be evaluated.
 */
namespace velto::AlertSettings {

/// The longest duration a rule may ask a reading to stay beyond: a day.
inline constexpr double kLongestDuration = 24.0 * 60.0 * 60.0;
/// The shortest: one second, so that a single sample never raises a level.
inline constexpr double kShortestDuration = 1.0;
/// Where no driver says otherwise, the hottest threshold a sensor can be given.
inline constexpr double kHottest = 200.0;

/// What the domain holds for one reading's rule; absent where nothing is stored.
struct StoredAlert {
    std::optional<QJsonValue> enabled;
    std::optional<QJsonValue> warning;
    std::optional<QJsonValue> critical;
    std::optional<QJsonValue> duration;
};

/// The values a threshold of a reading can take, both ends included.
struct ThresholdRange {
    double low = 0.0;
    double high = 0.0;
    bool contains(double value) const { return value >= low && value <= high; }
};

/// The shape of @p reading as the default rules see it: a ratio, a temperature, or
/// anything else with its maximum.
AlertDefaults::ReadingShape shapeOf(const Reading& reading);

/// The thresholds @p reading can take: 0 to 1 for a ratio, 0 to kHottest °C for a
/// temperature, 0 to its maximum for anything else; empty (low > high) without a maximum.
ThresholdRange thresholdRange(const AlertDefaults::ReadingShape& reading);

/**
 * @p defaults with what @p stored overrides, each field read on its own: a rule is on when
 * @p defaults is (the master switch) and its own switch is (true unless a Bool false is
 * stored); warning and critical within @p range and beyond each other in the rule's
 * direction, else both as in @p defaults (a stored null critical means no critical level);
 * a duration from kShortestDuration to kLongestDuration seconds.
 */
AlertRule merged(const AlertRule& defaults, ThresholdRange range, const StoredAlert& stored);

/// The rule in force for @p reading: its default rule with the master switch at
/// @p notify, merged with @p stored; none (an empty key) where no default rule applies.
AlertRule ruleFor(const AlertDefaults::ReadingShape& reading, const StoredAlert& stored,
                  bool notify);

/// How a critical threshold is stored: the number, or null for none (NaN).
QJsonValue criticalValue(double critical);

} // namespace velto::AlertSettings
