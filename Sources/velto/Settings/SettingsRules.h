#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

/// How stored settings read back. Pure: the store passes in what the domain holds.
namespace velto::SettingsRules {

inline constexpr double kDefaultRefreshInterval = 1.0;
/// The shortest interval the settings window offers; a shorter stored one reads as it.
inline constexpr double kMinimumRefreshInterval = 0.5;
/// The longest period a gauge's timer runs with: a day.
inline constexpr double kLongestTimerInterval = 24 * 60 * 60;

/**
 * A stored JSON boolean, or the number 0 or 1, as a Bool. Anything else
 * (absence, text such as "no", null, 2, 0.5, an array) is @p fallback.
 */
bool objectAsBool(const std::optional<QJsonValue>& stored, bool fallback);

/**
 * Whether the widget @p widgetID is on while nothing is stored for it. Every widget is,
 * but the disks' and the sensors' of the built-in bundles: with the processor, memory,
 * graphics, network and (on a laptop) battery items the bar is full enough, and these
 * two are one switch away in the settings window. The battery's is on, since its bundle
 * makes it only where a battery is, and a laptop's user wants to see the charge. The
 * remote hosts' is off too: it has nothing to show until the user names a server.
 */
bool widgetEnabledByDefault(const QString& widgetID);

/**
 * The stored number of seconds. Absence and other types read as 0; anything
 * not greater than 0, or not finite, reads as kDefaultRefreshInterval; a
 * positive number below kMinimumRefreshInterval reads as that minimum, so a
 * hand-edited file cannot make the gauges spin. Larger numbers read as stored.
 */
double refreshInterval(const std::optional<QJsonValue>& stored);

/**
 * The period the gauges' timers run with for a refresh interval of @p seconds:
 * the interval itself, but no more than kLongestTimerInterval (a timer of
 * 1e308 s would never fire, freezing every reading) and no less than
 * kMinimumRefreshInterval; kDefaultRefreshInterval when not a positive number.
 */
double timerInterval(double seconds);

/**
 * The settings window's line for a refresh interval of @p seconds,
 * "Refresh every %.1fs"; at a million seconds and beyond, four significant
 * digits with an exponent ("1e+308s") rather than hundreds of digits.
 */
QString refreshLabel(double seconds);

/**
 * The compact menu bar setting: @p compactMenuBar as a Bool when anything at
 * all is stored there, else @p combineMenuBarItems; false by default. A
 * wrongly typed "compactMenuBar" reads as false, never as the older key.
 */
bool compactMenuBar(const std::optional<QJsonValue>& compactMenuBar,
                    const std::optional<QJsonValue>& combineMenuBarItems);

inline constexpr int kDefaultMetricsPort = 9101;
inline constexpr char kDefaultMetricsAddress[] = "127.0.0.1";

/**
 * The stored port of the metrics endpoint: a whole number from 1 to 65535, else
 * kDefaultMetricsPort (absence, text, 0, a fraction, anything out of range), so a
 * hand-edited file never makes the endpoint pick a random port.
 */
int metricsPort(const std::optional<QJsonValue>& stored);

/**
 * The stored address the metrics endpoint binds, trimmed; kDefaultMetricsAddress when
 * nothing, or nothing but white space or a non-text, is stored. The text is not checked
 * here: the endpoint says when it is no address it can bind.
 */
QString metricsAddress(const std::optional<QJsonValue>& stored);

/// The stored textfile folder, trimmed; empty (no file) when absent or not text.
QString metricsTextfileDirectory(const std::optional<QJsonValue>& stored);

} // namespace velto::SettingsRules
