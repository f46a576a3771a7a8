#pragma once

#include "Alerts/AlertRule.h"

#include <limits>
#include <span>
#include <string>
#include <vector>

/**
 * The rules every machine starts with, made from the readings it has. Each is off until
 * the user turns alerts on; the table decides thresholds and durations that fit most
 * machines, and nothing here reads or writes settings. Each remote host is watched as
 * the machine itself (its CPU and memory share), and warns once it has been down a minute.
 */
namespace velto::AlertDefaults {

/// How a reading's values are scaled, as far as the default rules care.
enum class Scale {
    Ratio,   ///< a share from 0 to 1
    Celsius, ///< a temperature; its maximum, where known, is the sensor's critical value
    Other,   ///< anything else; its maximum, where known, is the top of its scale
};

/// What the defaults need to know of one reading a machine publishes.
struct ReadingShape {
    std::string key;
    Scale scale = Scale::Other;
    double maximum = std::numeric_limits<double>::quiet_NaN();
};

/// The margin a reading must come back by before a level falls: 3 °C for temperatures,
/// else 5% of the scale (of 1 for ratios, of @p maximum otherwise); NaN where there is no
/// scale to take it from.
double margin(Scale scale, double maximum);

/// The warning threshold for a temperature sensor whose driver names @p critical as its
/// critical value: 5 °C below it, or 90 °C where there is none or it is not believable.
double temperatureWarning(double critical);

/// The rule of the default table for @p reading; none (an empty key) for a reading no
/// default watches. Rules come back enabled exactly when @p enabled (the master switch).
AlertRule ruleFor(const ReadingShape& reading, bool enabled);

/// The default rules for every reading of @p readings that one applies to, in their
/// order.
std::vector<AlertRule> rulesFor(std::span<const ReadingShape> readings, bool enabled);

} // namespace velto::AlertDefaults
