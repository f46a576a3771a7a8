#include "ProcessCore/ProcessShare.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

ProcessSample sample(pid_t pid, std::uint64_t start, std::uint64_t ticks,
                     std::uint64_t resident = 0) {
    return {pid, start, "p" + std::to_string(pid), 1000, ticks, resident};
}

const ProcessShareRow& rowOf(const std::vector<ProcessShareRow>& rows, pid_t pid) {
    for (const ProcessShareRow& row : rows) {
        if (row.sample.pid == pid) {
            return row;
        }
    }
    ADD_FAILURE() << "no row for " << pid;
    return rows.front();
}

TEST(ProcessShareTest, SharesOverTheIntervalWithoutSpikesForNewReplacedOrEndedProcesses) {
    const std::vector<ProcessSample> before{sample(1, 10, 1000), sample(2, 20, 5000),
                                            sample(3, 30, 7), sample(4, 40, 900)};
    // 2 was replaced by a process with the same pid and a later start; 3 ended; 5 is new;
    // 4's counter went backwards.
    const std::vector<ProcessSample> after{sample(1, 10, 1050), sample(2, 999, 80000),
                                           sample(4, 40, 800), sample(5, 50, 60000)};
    const std::vector<ProcessShareRow> rows = ProcessShare::compute(before, after, 200);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_DOUBLE_EQ(rowOf(rows, 1).share.value_or(-1), 0.25);
    EXPECT_FALSE(rowOf(rows, 2).share);
    EXPECT_DOUBLE_EQ(rowOf(rows, 4).share.value_or(-1), 0.0);
    EXPECT_FALSE(rowOf(rows, 5).share);
    EXPECT_EQ(rowOf(rows, 5).sample.cpuTicks, 60000u);

    // No time passed: no share at all rather than a division by zero.
    for (const ProcessShareRow& row : ProcessShare::compute(before, after, 0)) {
        EXPECT_FALSE(row.share);
    }
    EXPECT_TRUE(ProcessShare::compute({}, {}, 100).empty());
}

std::vector<ProcessShareRow> withShares(const std::vector<std::pair<pid_t, double>>& shares) {
    std::vector<ProcessShareRow> rows;
    for (const auto& [pid, share] : shares) {
        rows.push_back({sample(pid, 1, 0, static_cast<std::uint64_t>(share * 1e9)), share});
    }
    return rows;
}

std::vector<pid_t> pidsOf(const std::vector<ProcessKey>& keys) {
    std::vector<pid_t> result;
    for (const ProcessKey& key : keys) {
        result.push_back(key.pid);
    }
    return result;
}

TEST(ProcessShareTest, TopOrderHoldsUntilARowPassesByTheMargin) {
    const auto first = ProcessShare::topByShare(
        withShares({{1, 0.10}, {2, 0.50}, {3, 0.30}, {4, 0.0}, {5, 0.20}}), {}, 3);
    EXPECT_EQ(pidsOf(first), (std::vector<pid_t>{2, 3, 5}));

    // 3 now edges past 2 and 1 past 5, neither by the margin: the order holds.
    const auto held = ProcessShare::topByShare(
        withShares({{1, 0.205}, {2, 0.50}, {3, 0.51}, {5, 0.20}}), first, 3);
    EXPECT_EQ(pidsOf(held), (std::vector<pid_t>{2, 3, 5}));

    // 3 passes 2 clearly, and 1 passes 5 clearly and takes its place in the list.
    const auto moved =
        ProcessShare::topByShare(withShares({{1, 0.40}, {2, 0.50}, {3, 0.70}, {5, 0.20}}), held, 3);
    EXPECT_EQ(pidsOf(moved), (std::vector<pid_t>{3, 2, 1}));

    // A row that ended leaves; the next best fills its place.
    const auto after =
        ProcessShare::topByShare(withShares({{1, 0.40}, {3, 0.70}, {5, 0.20}}), moved, 3);
    EXPECT_EQ(pidsOf(after), (std::vector<pid_t>{3, 1, 5}));

    // A replaced pid is another process: its old place is not kept for it.
    std::vector<ProcessShareRow> replaced = withShares({{1, 0.40}, {3, 0.0}, {5, 0.20}});
    replaced[1].sample.startTime = 99;
    EXPECT_EQ(pidsOf(ProcessShare::topByShare(replaced, after, 3)), (std::vector<pid_t>{1, 5, 3}));
}

TEST(ProcessShareTest, TopByMemoryUsesResidentBytesWithItsOwnMargin) {
    std::vector<ProcessShareRow> rows = withShares({{1, 0.0}, {2, 0.0}});
    rows[0].sample.residentBytes = 100 << 20;
    rows[1].sample.residentBytes = 200 << 20;
    const auto first = ProcessShare::topByMemory(rows, {}, 5);
    EXPECT_EQ(pidsOf(first), (std::vector<pid_t>{2, 1}));
    rows[0].sample.residentBytes = 205 << 20;
    EXPECT_EQ(pidsOf(ProcessShare::topByMemory(rows, first, 5)), (std::vector<pid_t>{2, 1}));
    rows[0].sample.residentBytes = 300 << 20;
    EXPECT_EQ(pidsOf(ProcessShare::topByMemory(rows, first, 5)), (std::vector<pid_t>{1, 2}));
}

} // namespace
} // namespace velto
