#include "Readings/HistoryPlot.h"

#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

const double nan = std::nan("");

TEST(HistoryPlot, TheScaleEndsAtTheReadingsMaximumElseOneForARatioElseTheWindowsLargest) {
    const double gib = 1024.0 * 1024 * 1024;
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::Bytes, 16 * gib, 3 * gib), 16 * gib);
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::Ratio, nan, 0.3), 1.0);
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::Ratio, 0.0, 0.3), 1.0);
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::BytesPerSecond, nan, 2048.0), 2048.0);
    // An idle link, or nothing read yet, still gets a scale to draw on.
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::BytesPerSecond, nan, 0.0), 1.0);
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::BytesPerSecond, nan, nan), 1.0);
    EXPECT_EQ(HistoryPlot::scaleTop(ReadingUnit::Watts, -5.0, INFINITY), 1.0);
}

TEST(HistoryPlot, RunsPlaceSamplesByTimeAndValueAndBreakAtGaps) {
    HistoryRing ring;
    ring.append({300, 0.9});   // before the window
    ring.append({400, 0.0});   // its left edge
    ring.append({700, 0.5});   // half-way
    ring.append({750, nan});   // a gap
    ring.append({800, 1.2});   // above the scale: held at the top
    ring.append({1000, 0.25}); // now: the right edge
    ring.append({1001, 0.7});  // after now: not drawn

    const QRectF area(10, 20, 600, 100);
    const auto runs = HistoryPlot::runs(ring, 1000, 600, 1.0, area);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (HistoryPlot::Run{{10, 120}, {310, 70}}));
    EXPECT_EQ(runs[1], (HistoryPlot::Run{{410, 20}, {610, 95}}));

    // A lone sample between gaps is a run of its own; a window of gaps has none.
    HistoryRing lone;
    lone.append({990, nan});
    lone.append({995, 0.5});
    lone.append({999, nan});
    EXPECT_EQ(HistoryPlot::runs(lone, 1000, 600, 1.0, area).size(), 1u);
    HistoryRing gaps;
    gaps.append({995, nan});
    EXPECT_TRUE(HistoryPlot::runs(gaps, 1000, 600, 1.0, area).empty());
}

TEST(HistoryPlot, TextsStateTheWindowsFiguresInTheReadingsUnit) {
    EXPECT_EQ(
        HistoryPlot::texts({3, 0.75, 0.25, 0.75}, ReadingUnit::Ratio),
        (HistoryPlot::Texts{QStringLiteral("75%"), QStringLiteral("25%"), QStringLiteral("75%")}));
    // A current gap, or nothing at all, reads as a dash, never as 0.
    EXPECT_EQ(HistoryPlot::texts({2, nan, 1536, 1536}, ReadingUnit::BytesPerSecond).current,
              QStringLiteral("\u2014"));
    EXPECT_EQ(HistoryPlot::texts({0, nan, nan, nan}, ReadingUnit::Ratio),
              (HistoryPlot::Texts{QStringLiteral("\u2014"), QStringLiteral("\u2014"),
                                  QStringLiteral("\u2014")}));
}

} // namespace
} // namespace velto
