/*
 * Turns values read from the settings domain into the values the app runs with. Each function
 * takes what is stored, or nothing, and falls back to a default for absent, wrongly typed or
 * out-of-range input. No state is kept between calls.
 */
#include "Settings/SettingsRules.h"

#include <algorithm>
#include <cmath>

namespace velto::SettingsRules {

bool objectAsBool(const std::optional<QJsonValue>& stored, bool fallback) {
    if (!stored)
        return fallback;
    if (stored->isBool())
        return stored->toBool();
    // Only exactly 0 and 1 count among numbers, so 0.5 or 2 fall through to the fallback below.
    if (stored->isDouble()) {
        const double number = stored->toDouble();
        if (number == 0.0)
            return false;
        if (number == 1.0)
            return true;
    }
    return fallback;
}

bool widgetEnabledByDefault(const QString& widgetID) {
    return widgetID != QLatin1String("disk") && widgetID != QLatin1String("sensors") &&
           widgetID != QLatin1String("remote");
}

double refreshInterval(const std::optional<QJsonValue>& stored) {
    // A non-number reads as 0, which the next test turns into the default. Stored 0.2 reads as
    // max(0.2, 0.5) = 0.5; stored 3 reads as 3.
    const double seconds = stored && stored->isDouble() ? stored->toDouble() : 0.0;
    // JSON has no infinity: a non-finite value written now would read back as
    // null after the next start, so it reads as the default already.
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return kDefaultRefreshInterval;
    return std::max(seconds, kMinimumRefreshInterval);
}

double timerInterval(double seconds) {
    // The negated comparison also catches NaN, since every comparison with NaN is false. 1e308
    // clamps to 86400, and 0.1 to 0.5.
    if (!(seconds > 0.0))
        return kDefaultRefreshInterval;
    return std::clamp(seconds, kMinimumRefreshInterval, kLongestTimerInterval);
}

QString refreshLabel(double seconds) {
    constexpr double kPlainUpTo = 1e6;
    // Stored 2.5 gives "Refresh every 2.5s". Infinity and anything of a million or more take the
    // %.4g branch.
    if (std::isfinite(seconds) && std::fabs(seconds) < kPlainUpTo)
        return QString::asprintf("Refresh every %.1fs", seconds);
    return QString::asprintf("Refresh every %.4gs", seconds);
}

bool compactMenuBar(const std::optional<QJsonValue>& compactMenuBar,
                    const std::optional<QJsonValue>& combineMenuBarItems) {
    // Whether an optional is present picks the key, not what it holds, so a stored null under the
    // newer key reads false.
    return objectAsBool(compactMenuBar ? compactMenuBar : combineMenuBarItems, false);
}

int metricsPort(const std::optional<QJsonValue>& stored) {
    if (!stored || !stored->isDouble())
        return kDefaultMetricsPort;
    const double port = stored->toDouble();
    // NaN fails the range test. 8080.5 differs from its floor, so it reads as 9101.
    if (!(port >= 1.0 && port <= 65535.0) || port != std::floor(port))
        return kDefaultMetricsPort;
    return static_cast<int>(port);
}

QString metricsAddress(const std::optional<QJsonValue>& stored) {
    // Stored "  " trims to empty and reads as the default address.
    const QString address = stored && stored->isString() ? stored->toString().trimmed() : QString();
    return address.isEmpty() ? QString::fromLatin1(kDefaultMetricsAddress) : address;
}

QString metricsTextfileDirectory(const std::optional<QJsonValue>& stored) {
    return stored && stored->isString() ? stored->toString().trimmed() : QString();
}

} // namespace velto::SettingsRules
