/*
 * Converts the plug-in kit's readings into the exposition's Reading structs: unitOf maps each
 * ReadingUnit to the matching Unit, and append copies each reading's key, label, value, unit and
 * maximum, turning the QStrings into std::string.
 */
#include "Metrics/MetricsReadings.h"

namespace velto::MetricsReadings {

MetricsExposition::Unit unitOf(ReadingUnit unit) {
    using Unit = MetricsExposition::Unit;
    switch (unit) {
    case ReadingUnit::Ratio:
        return Unit::Ratio;
    case ReadingUnit::Bytes:
        return Unit::Bytes;
    case ReadingUnit::BytesPerSecond:
        return Unit::BytesPerSecond;
    case ReadingUnit::DegreesCelsius:
        return Unit::Celsius;
    case ReadingUnit::RevolutionsPerMinute:
        return Unit::RevolutionsPerMinute;
    case ReadingUnit::Watts:
        return Unit::Watts;
    case ReadingUnit::Seconds:
        return Unit::Seconds;
    case ReadingUnit::Count:
        return Unit::Count;
    }
    // Reached only for a value outside the listed enumerators, which is then treated as a count.
    return Unit::Count;
}

void append(std::vector<MetricsExposition::Reading>& out, const ReadingList& readings) {
    // Reserves room for the new readings on top of what out already holds, which is kept.
    out.reserve(out.size() + readings.size());
    for (const Reading& reading : readings) {
        out.push_back({reading.key.toStdString(), reading.label.toStdString(), reading.value,
                       unitOf(reading.unit), reading.maximum});
    }
}

} // namespace velto::MetricsReadings
