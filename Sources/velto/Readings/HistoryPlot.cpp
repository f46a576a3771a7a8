/*
 * Turns one reading's ring into what a chart draws: scaleTop picks the value at the top of the
 * scale, runs maps the window's samples to points split at NaN gaps, and texts formats a summary's
 * figures with ReadingFormat.
 */
#include "Readings/HistoryPlot.h"

#include <VeltoPluginKit/ReadingFormat.h>
#include <algorithm>
#include <cmath>

namespace velto::HistoryPlot {

namespace {

// NaN, infinities, zero and negatives all fail.
bool isPositive(double value) {
    return std::isfinite(value) && value > 0;
}

} // namespace

double scaleTop(ReadingUnit unit, double maximum, double windowMaximum) {
    if (isPositive(maximum))
        return maximum;
    if (unit == ReadingUnit::Ratio)
        return 1.0;
    return isPositive(windowMaximum) ? windowMaximum : 1.0;
}

std::vector<Run> runs(const HistoryRing& ring, double now, double window, double top,
                      const QRectF& area) {
    std::vector<Run> result;
    // The negated test also rejects a NaN window.
    if (!(window > 0) || !isPositive(top))
        return result;
    const double since = now - window;
    // Starts true so that the first finite sample opens a run.
    bool inGap = true;
    for (std::size_t i = HistoryWindow::firstSince(ring, since); i < ring.size(); ++i) {
        const HistorySample& sample = ring[i];
        if (sample.time > now)
            break;
        if (!std::isfinite(sample.value)) {
            inGap = true;
            continue;
        }
        if (inGap) {
            result.emplace_back();
            inGap = false;
        }
        // For example, with now 1000, window 600, area left 12 and width 216, a sample at 700
        // lands at 12 + 300 / 600 × 216 = 120.
        const double x = area.left() + (sample.time - since) / window * area.width();
        const double share = std::clamp(sample.value / top, 0.0, 1.0);
        result.back().emplace_back(x, area.bottom() - share * area.height());
    }
    return result;
}

Texts texts(const HistoryWindow::Summary& summary, ReadingUnit unit) {
    return {ReadingFormat::text(summary.current, unit), ReadingFormat::text(summary.minimum, unit),
            ReadingFormat::text(summary.maximum, unit)};
}

} // namespace velto::HistoryPlot
