/*
 * Finds the window's first sample by binary search over the ring's time-ordered samples, and
 * summarises from there up to now.
 */
#include "Readings/HistoryWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::HistoryWindow {

// Lower-bound search relying on non-decreasing times; e.g. with times 10, 20, 30 and since 20 it
// returns 1, and with since 40 it returns 3.
std::size_t firstSince(const HistoryRing& ring, double since) {
    // Samples are appended in time order, so the ones inside the window form the tail.
    std::size_t low = 0;
    std::size_t high = ring.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (ring[middle].time < since) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

Summary summarize(const HistoryRing& ring, double now, double window) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Summary summary{0, nan, nan, nan};
    for (std::size_t i = firstSince(ring, now - window); i < ring.size(); ++i) {
        const HistorySample& sample = ring[i];
        // Samples stamped after now are left out, and so are all the ones after them.
        if (sample.time > now) {
            break;
        }
        ++summary.samples;
        // Set before the NaN check, so a trailing gap leaves current NaN even when earlier values
        // exist.
        summary.current = sample.value;
        if (std::isnan(sample.value)) {
            continue;
        }
        summary.minimum =
            std::isnan(summary.minimum) ? sample.value : std::min(summary.minimum, sample.value);
        summary.maximum =
            std::isnan(summary.maximum) ? sample.value : std::max(summary.maximum, sample.value);
    }
    return summary;
}

} // namespace velto::HistoryWindow
