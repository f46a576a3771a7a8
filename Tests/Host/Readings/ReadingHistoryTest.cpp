#include "Readings/ReadingHistory.h"

#include "Readings/HistoryWindow.h"

#include <Support/AllocationCount.h>
#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

Reading reading(const char* key, double value) {
    Reading r;
    r.key = QString::fromUtf8(key);
    r.value = value;
    return r;
}

TEST(HistoryRing, KeepsTheNewestSamplesOldestFirstAndDropsTheOldestWhenFull) {
    HistoryRing ring;
    EXPECT_TRUE(ring.empty());
    for (int i = 0; i < 600; ++i) {
        ring.append({double(i), double(i) * 2});
    }
    ASSERT_EQ(ring.size(), 600u);
    EXPECT_EQ(ring[0].time, 0.0);
    EXPECT_EQ(ring.newest().value, 1198.0);

    // Past the capacity, each sample pushes out exactly the oldest, across the seam.
    for (int i = 600; i < 1500; ++i) {
        ring.append({double(i), double(i) * 2});
    }
    ASSERT_EQ(ring.size(), 600u);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ASSERT_EQ(ring[i].time, double(900 + i)) << i;
    }
    EXPECT_EQ(ring.newest().time, 1499.0);
}

TEST(ReadingHistory, RecordsEachKeyInItsOwnRingAndAllocatesNothingOnceTheKeysAreKnown) {
    ReadingHistory history;
    ReadingList readings{reading("cpu.total", 0.25), reading("cpu.core.0", 0.5)};
    history.record(readings, 1.0);
    ASSERT_EQ(history.keyCount(), 2u);
    EXPECT_EQ(history.ring(QStringLiteral("cpu.core.0"))->newest().value, 0.5);
    EXPECT_EQ(history.ring(QStringLiteral("ram.used")), nullptr);

    for (int i = 0; i < 700; ++i) {
        history.record(readings, 2.0 + i);
    }
    test::AllocationCount::start();
    for (int i = 0; i < 200; ++i) {
        readings[0].value = i / 200.0;
        history.record(readings, 702.0 + i);
    }
    EXPECT_EQ(test::AllocationCount::stop(), 0);
    const HistoryRing* total = history.ring(QStringLiteral("cpu.total"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->size(), 600u);
    EXPECT_EQ(total->newest().value, 199 / 200.0);
}

TEST(ReadingHistory, ForgetsKeysNoReadingHasCarriedForTenMinutes) {
    ReadingHistory history;
    history.record({reading("network.rx.veth1", 10), reading("network.rx", 10)}, 1000.0);
    // The virtual link is gone; the total goes on.
    for (double t = 1001.0; t <= 1000.0 + ReadingHistory::kForgetAfter + 61.0; t += 1.0) {
        history.record({reading("network.rx", 10)}, t);
    }
    EXPECT_EQ(history.ring(QStringLiteral("network.rx.veth1")), nullptr);
    EXPECT_NE(history.ring(QStringLiteral("network.rx")), nullptr);
}

TEST(ReadingHistory, AWidgetWritesOnlyIntoItsOwnKeys) {
    ReadingHistory history;
    // A sloppy or hostile plug-in "evil" that hands the CPU's key, and a look-alike prefix.
    history.record({reading("evil.load", 1), reading("cpu.total", 0.99), reading("evilness", 2),
                    reading("evil", 3)},
                   1.0, u"evil");
    EXPECT_NE(history.ring(QStringLiteral("evil.load")), nullptr);
    EXPECT_NE(history.ring(QStringLiteral("evil")), nullptr);
    EXPECT_EQ(history.ring(QStringLiteral("cpu.total")), nullptr);
    EXPECT_EQ(history.ring(QStringLiteral("evilness")), nullptr);
    EXPECT_EQ(history.keyCount(), 2u);
}

TEST(ReadingHistory, ReadingsThatChangePlaceOrComeAndGoStillReachTheirOwnKeys) {
    ReadingHistory history;
    history.record({reading("network.rx", 1), reading("network.tx", 2)}, 1.0, u"network");
    // The same keys in the other order, then with a new link between them, then fewer.
    history.record({reading("network.tx", 20), reading("network.rx", 10)}, 2.0, u"network");
    EXPECT_EQ(history.ring(QStringLiteral("network.rx"))->newest().value, 10);
    EXPECT_EQ(history.ring(QStringLiteral("network.tx"))->newest().value, 20);
    history.record(
        {reading("network.tx", 200), reading("network.rx.eth0", 5), reading("network.rx", 100)},
        3.0, u"network");
    history.record({reading("network.rx.eth0", 6)}, 4.0, u"network");
    EXPECT_EQ(history.ring(QStringLiteral("network.rx"))->newest().value, 100);
    EXPECT_EQ(history.ring(QStringLiteral("network.rx"))->size(), 3u);
    EXPECT_EQ(history.ring(QStringLiteral("network.tx"))->size(), 3u);
    EXPECT_EQ(history.ring(QStringLiteral("network.rx.eth0"))->size(), 2u);
    // A key another widget hands in the same place is not this one's.
    history.record({reading("network.rx", 7)}, 5.0, u"cpu");
    EXPECT_EQ(history.ring(QStringLiteral("network.rx"))->newest().value, 100);
}

TEST(ReadingHistory, AWidgetBackAfterItsKeysWereForgottenStartsFreshRings) {
    ReadingHistory history;
    history.record({reading("gpu.utilization", 0.5)}, 1000.0, u"gpu");
    // The GPU widget is switched off while the CPU goes on past the forgetting time.
    for (double t = 1001.0; t <= 1000.0 + ReadingHistory::kForgetAfter + 61.0; t += 1.0) {
        history.record({reading("cpu.total", 0.1)}, t, u"cpu");
    }
    ASSERT_EQ(history.ring(QStringLiteral("gpu.utilization")), nullptr);
    // Switched on again with the very same readings: they go into a ring that exists.
    history.record({reading("gpu.utilization", 0.75)}, 1700.0, u"gpu");
    const HistoryRing* gpu = history.ring(QStringLiteral("gpu.utilization"));
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->size(), 1u);
    EXPECT_EQ(gpu->newest().value, 0.75);
    EXPECT_EQ(history.ring(QStringLiteral("cpu.total"))->newest().value, 0.1);
}

TEST(HistoryWindow, SummarisesOnlyTheSamplesInsideTheWindowAndSkipsGaps) {
    HistoryRing ring;
    const double nan = std::nan("");
    // Values 100 s to 700 s; one gap at 650 s.
    for (int t = 100; t <= 700; ++t) {
        ring.append({double(t), t == 650 ? nan : double(t % 97)});
    }
    const auto summary = HistoryWindow::summarize(ring, 700.0, 60.0);
    EXPECT_EQ(summary.samples, 61u); // 640 … 700
    EXPECT_EQ(summary.current, 700 % 97);
    EXPECT_EQ(summary.minimum, 0.0);  // 679
    EXPECT_EQ(summary.maximum, 96.0); // 678

    // A window that reaches past the oldest sample takes all there is.
    EXPECT_EQ(HistoryWindow::summarize(ring, 700.0, 10000.0).samples, 600u);

    // A window with only a gap, or with nothing, states no figures.
    HistoryRing gaps;
    gaps.append({5.0, nan});
    const auto onlyGap = HistoryWindow::summarize(gaps, 5.0, 60.0);
    EXPECT_EQ(onlyGap.samples, 1u);
    EXPECT_TRUE(std::isnan(onlyGap.current) && std::isnan(onlyGap.minimum) &&
                std::isnan(onlyGap.maximum));
    EXPECT_EQ(HistoryWindow::summarize(HistoryRing{}, 5.0, 60.0).samples, 0u);
    EXPECT_EQ(HistoryWindow::summarize(ring, 50.0, 60.0).samples, 0u);
}

} // namespace
} // namespace velto
