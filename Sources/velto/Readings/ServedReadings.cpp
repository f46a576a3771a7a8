/*
 * Turns plugin readings into plain records whose unit and level are words, writes them as JSON,
 * and works out how long the bus service must wait between change signals.
 */
#include "Readings/ServedReadings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace velto::ServedReadings {

QString unitName(ReadingUnit unit) {
    switch (unit) {
    case ReadingUnit::Ratio:
        return QStringLiteral("ratio");
    case ReadingUnit::Bytes:
        return QStringLiteral("bytes");
    case ReadingUnit::BytesPerSecond:
        return QStringLiteral("bytes_per_second");
    case ReadingUnit::DegreesCelsius:
        return QStringLiteral("celsius");
    case ReadingUnit::RevolutionsPerMinute:
        return QStringLiteral("rpm");
    case ReadingUnit::Watts:
        return QStringLiteral("watts");
    case ReadingUnit::Seconds:
        return QStringLiteral("seconds");
    case ReadingUnit::Count:
        return QStringLiteral("count");
    }
    // An enum value outside the listed cases falls back to "count".
    return QStringLiteral("count");
}

QString levelName(AlertLevel level) {
    switch (level) {
    case AlertLevel::Warning:
        return QStringLiteral("warning");
    case AlertLevel::Critical:
        return QStringLiteral("critical");
    case AlertLevel::Normal:
        break;
    }
    // Normal, and any value not listed, both read "normal".
    return QStringLiteral("normal");
}

ServedReading serve(const Reading& reading, AlertLevel level) {
    return {reading.key, reading.label, reading.value, unitName(reading.unit), levelName(level)};
}

QJsonArray toJson(const ServedReadingList& readings) {
    QJsonArray array;
    for (const ServedReading& reading : readings) {
        QJsonObject object;
        object.insert(QStringLiteral("key"), reading.key);
        object.insert(QStringLiteral("label"), reading.label);
        // JSON has no NaN or infinity, so such a value is written as null.
        object.insert(QStringLiteral("value"), std::isfinite(reading.value)
                                                   ? QJsonValue(reading.value)
                                                   : QJsonValue(QJsonValue::Null));
        object.insert(QStringLiteral("unit"), reading.unit);
        object.insert(QStringLiteral("level"), reading.level);
        array.append(object);
    }
    return array;
}

QByteArray jsonLine(const ServedReadingList& readings) {
    // Compact output keeps the whole array on one line, and the newline ends that line for
    // line-based readers.
    return QJsonDocument(toJson(readings)).toJson(QJsonDocument::Compact) + '\n';
}

double delayBeforeSignal(double now, double lastSent, double interval) {
    const double gap =
        std::isnan(interval) ? kMinimumGap : std::clamp(interval, kMinimumGap, kMaximumGap);
    if (std::isnan(lastSent))
        return 0;
    // With a gap of 1 and lastSent at 10: now 10.3 gives 0.7, and now 12 gives a negative wait
    // clamped to 0. A clock behind lastSent (now 5) would give 6, which is clamped to 1 so a wait
    // never exceeds one gap.
    return std::clamp(lastSent + gap - now, 0.0, gap);
}

} // namespace velto::ServedReadings
