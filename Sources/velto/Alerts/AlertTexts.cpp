/*
 * Turns an alert's reading, rule and level into the two strings of a desktop notification, with
 * spans of time in words. duration() picks the largest unit a span has reached. notification()
 * builds the summary from the reading and that duration, and the body from the rule's thresholds,
 * with each value formatted by ReadingFormat.
 */
#include "Alerts/AlertTexts.h"

#include <VeltoPluginKit/ReadingFormat.h>
#include <algorithm>
#include <cmath>

namespace velto::AlertTexts {

namespace {

QString counted(long long count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString side(AlertDirection direction) {
    return direction == AlertDirection::Above ? QStringLiteral("above") : QStringLiteral("below");
}

} // namespace

QString duration(double seconds) {
    // Written as a negation so that NaN fails too: zero, negative and NaN spans all read as 0
    // seconds.
    if (!(seconds > 0.0))
        return counted(0, "second", "seconds");
    // Beyond any span a person would read, clamp rather than overflow the count.
    const auto whole = static_cast<long long>(std::floor(std::min(seconds, 1e12)));
    if (whole < 60)
        return counted(whole, "second", "seconds");
    if (whole < 60 * 60)
        return counted(whole / 60, "minute", "minutes");
    // Hours run up to 47, so 172799 seconds reads 47 hours and 172800 reads 2 days; 90 seconds
    // reads 1 minute.
    if (whole < 48 * 60 * 60)
        return counted(whole / (60 * 60), "hour", "hours");
    return counted(whole / (24 * 60 * 60), "day", "days");
}

Notification notification(const Reading& reading, const AlertRule& rule, AlertLevel level,
                          double stayed, QTime since) {
    const QString label = reading.label.trimmed().isEmpty() ? reading.key : reading.label;
    Notification texts;
    texts.summary = QStringLiteral("%1 at %2 for %3")
                        .arg(label, ReadingFormat::text(reading), duration(stayed));

    const QString warning =
        side(rule.direction) + u' ' + ReadingFormat::text(rule.warning, reading.unit);
    const QString sinceText =
        since.isValid() ? QStringLiteral(" since ") + since.toString(QStringLiteral("HH:mm"))
                        : QString();
    // A Critical level whose rule has no finite critical threshold gets the warning body instead.
    if (level == AlertLevel::Critical && std::isfinite(rule.critical)) {
        texts.body = QStringLiteral("Critical: %1 %2, and %3%4")
                         .arg(side(rule.direction),
                              ReadingFormat::text(rule.critical, reading.unit), warning, sinceText);
    } else {
        texts.body = QStringLiteral("Warning: %1%2").arg(warning, sinceText);
    }
    return texts;
}

} // namespace velto::AlertTexts
