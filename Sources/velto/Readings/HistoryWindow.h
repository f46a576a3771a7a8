#pragma once

#include "Readings/HistoryRing.h"

#include <cstddef>

namespace velto::HistoryWindow {

/// What a chart of the last few minutes of one reading states beside its line.
struct Summary {
    /// Samples inside the window, gaps (NaN) included.
    std::size_t samples = 0;
    /// The newest value in the window; NaN when it is a gap or the window is empty.
    double current;
    /// The extremes of the values inside the window; NaN when it holds only gaps.
    double minimum;
    double maximum;
};

/// The index of the oldest sample of @p ring taken at or after @p since; size() when
/// there is none.
std::size_t firstSince(const HistoryRing& ring, double since);

/// Summarises the samples of @p ring taken within @p window seconds before @p now.
Summary summarize(const HistoryRing& ring, double now, double window);

} // namespace velto::HistoryWindow
