/*
 * Builds the texts the GPU gauge shows: percentages from busy fractions, amounts of video memory,
 * and the fixed messages of the detail view.
 */
#include "GPUCore/GPUGaugeFormat.h"

#include <VeltoPluginKit/ByteCountFormat.h>
#include <VeltoPluginKit/FixedText.h>

namespace velto::GPUGaugeFormat {

QString menuBarText(std::optional<double> fraction) {
    if (!fraction) {
        // Without a reading, the menu bar shows a dash padded with spaces.
        return QStringLiteral("  \u2014 ");
    }
    // For a fraction of 0.37, the text is FixedText::text(37, 0, 3) followed by a percent sign.
    return FixedText::text(*fraction * 100.0, 0, 3) + QLatin1Char('%');
}

QString utilizationText(double fraction) {
    // The heading and each accelerator row both go through percentText, so they format a
    // percentage the same way.
    return QLatin1String("Utilization  ") + percentText(fraction);
}

QString percentText(double fraction) {
    return FixedText::text(fraction * 100.0, 0) + QLatin1Char('%');
}

QString memoryText(std::uint64_t usedBytes, std::optional<std::uint64_t> totalBytes) {
    // Without a total, only the used amount is named; with one, the text reads "<used> of <total>
    // video memory".
    if (!totalBytes) {
        return ByteCountFormat::memory(usedBytes) + QLatin1String(" video memory");
    }
    return ByteCountFormat::memory(usedBytes) + QLatin1String(" of ") +
           ByteCountFormat::memory(*totalBytes) + QLatin1String(" video memory");
}

QString onlyOwnProcessesText() {
    return QStringLiteral("Counts only your own processes.");
}

QString measuringText() {
    return QStringLiteral("Measuring\u2026");
}

QString notReportedText() {
    return QStringLiteral("Not reported on this computer.");
}

QString notReportedExplanation() {
    return QStringLiteral(
        "The graphics driver did not report GPU utilisation here. This is common inside "
        "virtual machines, which use a virtual GPU, and with drivers that keep no busy "
        "counter.");
}

} // namespace velto::GPUGaugeFormat
