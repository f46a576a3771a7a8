/*
 * Turns a reading's value into display text according to its unit, with a dash for NaN or
 * infinity. Sizes and rates are passed to their own formatters. Durations are split into minutes
 * or hours, and the other units are rounded to whole numbers with a suffix.
 */
#include <VeltoPluginKit/ByteCountFormat.h>
#include <VeltoPluginKit/RateFormat.h>
#include <VeltoPluginKit/ReadingFormat.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velto::ReadingFormat {
namespace {

QString whole(double value, const char* suffix) {
    return QString::number(std::nearbyint(value), 'f', 0) + QString::fromUtf8(suffix);
}

// For example, 90 gives "90 s", 600 gives "10 min", and 7500 gives 125 minutes, which becomes "2 h
// 5 min".
QString duration(double seconds) {
    if (seconds < 120.0) {
        return whole(seconds, " s");
    }
    const double minutes = std::floor(seconds / 60.0);
    if (minutes < 120.0) {
        return whole(minutes, " min");
    }
    const double hours = std::floor(minutes / 60.0);
    return whole(hours, " h ") + whole(minutes - hours * 60.0, " min");
}

} // namespace

QString text(double value, ReadingUnit unit) {
    if (!std::isfinite(value)) {
        return QStringLiteral("\u2014");
    }
    switch (unit) {
    case ReadingUnit::Ratio:
        return whole(value * 100.0, "%");
    case ReadingUnit::Bytes: {
        // Beyond what 64 bits hold is no memory size a machine reports.
        const double bytes = std::clamp(value, 0.0, 18446744073709549568.0);
        return ByteCountFormat::memory(static_cast<std::uint64_t>(bytes));
    }
    case ReadingUnit::BytesPerSecond:
        // RateFormat pads each unit with trailing spaces, which are trimmed here.
        return QString::fromStdString(RateFormat::string(value)).trimmed();
    case ReadingUnit::DegreesCelsius:
        // A narrow no-break space keeps the number and "°C" on the same line.
        return whole(value, "\u202f°C");
    case ReadingUnit::RevolutionsPerMinute:
        return whole(value, " RPM");
    case ReadingUnit::Watts:
        return QString::number(value, 'f', 1) + QStringLiteral(" W");
    case ReadingUnit::Seconds:
        return duration(value);
    case ReadingUnit::Count:
        return whole(value, "");
    }
    // Reached only for a value outside the enum's listed cases.
    return QString::number(value);
}

} // namespace velto::ReadingFormat
