/*
 * Turns a widget's readings into tray text. The label is the headline reading's formatted value.
 * The tool tip has one "label: value" line for each reading, starting with the headline even when
 * its key is deeper than the first level.
 */
#include "Readings/ReadingTexts.h"

#include <QStringList>
#include <VeltoPluginKit/ReadingFormat.h>

namespace velto::ReadingTexts {

QString label(const ReadingList& readings) {
    return readings.empty() ? QStringLiteral("\u2014") : ReadingFormat::text(readings.front());
}

QString description(const ReadingList& readings) {
    QStringList lines;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading& reading = readings[i];
        if (i == 0 || isFirstLevel(reading.key))
            lines.append(reading.label + QStringLiteral(": ") + ReadingFormat::text(reading));
    }
    return lines.join(QLatin1Char('\n'));
}

bool isFirstLevel(const QString& key) {
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    // For example "cpu.load" passes, while "cpu", ".load", "cpu." and "cpu.core.3" do not.
    return dot > 0 && dot + 1 < key.size() && key.indexOf(QLatin1Char('.'), dot + 1) < 0;
}

} // namespace velto::ReadingTexts
