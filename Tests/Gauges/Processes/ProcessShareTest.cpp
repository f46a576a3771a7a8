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

DrmEngineUse timed(std::string name, std::uint64_t nanoseconds, std::uint32_t capacity = 1) {
    return {.name = std::move(name),
            .busyNanoseconds = nanoseconds,
            .capacity = capacity,
            .hasBusyTime = true};
}

DrmEngineUse cycled(std::string name, std::uint64_t cycles, std::uint64_t total,
                    std::uint32_t capacity = 1) {
    return {.name = std::move(name),
            .cycles = cycles,
            .totalCycles = total,
            .capacity = capacity,
            .hasCycles = true,
            .hasTotalCycles = true};
}

DrmClient client(std::uint64_t id, std::vector<DrmEngineUse> engines,
                 std::string device = "0000:00:02.0") {
    return {.key = {std::move(device), id}, .driver = "i915", .engines = std::move(engines)};
}

ProcessSample gpuSample(pid_t pid, std::uint64_t start, std::vector<DrmClient> clients) {
    ProcessSample result = sample(pid, start, 0);
    result.gpuClients = std::move(clients);
    result.gpuClientsRead = true;
    return result;
}

constexpr std::uint64_t kSecond = 1'000'000'000;

TEST(ProcessShareTest, GpuShareIsTheBusiestEngineOverItsCapacity) {
    const std::vector<ProcessSample> before{
        gpuSample(1, 10, {client(7, {timed("render", kSecond), timed("video", 0, 2)})}),
        gpuSample(2, 20, {client(8, {timed("render", 0)}), client(9, {timed("render", 0)})}),
        gpuSample(3, 30,
                  {client(1, {timed("render", 0)}), client(1, {timed("gfx", 0)}, "0000:03:00.0")}),
        gpuSample(4, 40, {client(2, {timed("render", 0)})}),
    };
    const std::vector<ProcessSample> after{
        // render 30 %; video 80 % of one of its two engines' time: 40 %.
        gpuSample(
            1, 10,
            {client(7, {timed("render", kSecond * 13 / 10), timed("video", kSecond * 8 / 10, 2)})}),
        // Two clients on one engine add up.
        gpuSample(2, 20,
                  {client(8, {timed("render", kSecond * 3 / 10)}),
                   client(9, {timed("render", kSecond * 35 / 100)})}),
        // The same client id on two devices is two clients; the busier device counts.
        gpuSample(3, 30,
                  {client(1, {timed("render", kSecond / 5)}),
                   client(1, {timed("gfx", kSecond / 2)}, "0000:03:00.0")}),
        // More busy time than there was time: never above all of it.
        gpuSample(4, 40, {client(2, {timed("render", 5 * kSecond)})}),
    };
    const std::vector<ProcessShareRow> rows = ProcessShare::compute(before, after, 100, kSecond);
    EXPECT_DOUBLE_EQ(rowOf(rows, 1).gpuShare.value_or(-1), 0.4);
    EXPECT_DOUBLE_EQ(rowOf(rows, 2).gpuShare.value_or(-1), 0.65);
    EXPECT_DOUBLE_EQ(rowOf(rows, 3).gpuShare.value_or(-1), 0.5);
    EXPECT_DOUBLE_EQ(rowOf(rows, 4).gpuShare.value_or(-1), 1.0);
    // The CPU share is there as before.
    EXPECT_DOUBLE_EQ(rowOf(rows, 1).share.value_or(-1), 0.0);
    // Without wall time the GPU share is not asked for.
    for (const ProcessShareRow& row : ProcessShare::compute(before, after, 100)) {
        EXPECT_FALSE(row.gpuShare);
    }
}

TEST(ProcessShareTest, GpuShareHasNoSpikeForNewClientsNewProcessesOrShrinkingCounters) {
    ProcessSample unread = sample(10, 100, 0);
    unread.gpuClients = {client(50, {timed("render", 0)})};
    const std::vector<ProcessSample> before{
        gpuSample(5, 50, {client(3, {timed("render", 5 * kSecond)})}),
        gpuSample(6, 60, {client(10, {timed("render", kSecond)})}),
        gpuSample(7, 70, {client(11, {timed("render", 0)})}),
        gpuSample(9, 90, {client(12, {timed("render", 0)})}),
        unread,
        gpuSample(11, 110, {}),
    };
    const std::vector<ProcessSample> after{
        // The counter went back: no use, neither negative nor wrapped round.
        gpuSample(5, 50, {client(3, {timed("render", 4 * kSecond)})}),
        // A client opened (or handed over) since the last reading adds nothing yet.
        gpuSample(6, 60,
                  {client(10, {timed("render", kSecond + kSecond / 10)}),
                   client(13, {timed("render", 9 * kSecond)})}),
        // Pid 7 now names another process; 8 is new; 9 has ended.
        gpuSample(7, 71, {client(14, {timed("render", 9 * kSecond)})}),
        gpuSample(8, 80, {client(15, {timed("render", 9 * kSecond)})}),
        gpuSample(10, 100, {client(50, {timed("render", kSecond)})}),
        gpuSample(11, 110, {}),
    };
    const std::vector<ProcessShareRow> rows = ProcessShare::compute(before, after, 100, kSecond);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_DOUBLE_EQ(rowOf(rows, 5).gpuShare.value_or(-1), 0.0);
    EXPECT_DOUBLE_EQ(rowOf(rows, 6).gpuShare.value_or(-1), 0.1);
    EXPECT_FALSE(rowOf(rows, 7).gpuShare);
    EXPECT_FALSE(rowOf(rows, 8).gpuShare);
    // The previous walk did not read its clients: nothing to measure against.
    EXPECT_FALSE(rowOf(rows, 10).gpuShare);
    // Read, and no client: no GPU use.
    EXPECT_DOUBLE_EQ(rowOf(rows, 11).gpuShare.value_or(-1), 0.0);

    for (const ProcessShareRow& row : ProcessShare::compute(before, after, 100, 0)) {
        EXPECT_FALSE(row.gpuShare);
    }
}

TEST(ProcessShareTest, CyclesCountAgainstTheGpuClockNotTheWallClock) {
    const std::vector<ProcessSample> before{
        gpuSample(1, 1, {client(4, {cycled("rcs", 1000, 10000), cycled("vcs", 0, 10000, 2)})}),
        gpuSample(2, 2, {client(5, {cycled("rcs", 1000, 10000)})}),
        // An engine that reported time, then cycles: the two cannot be set against each other.
        gpuSample(3, 3, {client(6, {timed("rcs", 1000)})}),
    };
    const std::vector<ProcessSample> after{
        gpuSample(1, 1, {client(4, {cycled("rcs", 1300, 11000), cycled("vcs", 1200, 11000, 2)})}),
        // The GPU clock did not move: nothing can be told.
        gpuSample(2, 2, {client(5, {cycled("rcs", 9000, 10000)})}),
        gpuSample(3, 3, {client(6, {cycled("rcs", 5000, 6000)})}),
    };
    // A wall time far from the GPU clock's changes nothing.
    const std::vector<ProcessShareRow> rows = ProcessShare::compute(before, after, 100, 7);
    EXPECT_DOUBLE_EQ(rowOf(rows, 1).gpuShare.value_or(-1), 0.6);
    EXPECT_DOUBLE_EQ(rowOf(rows, 2).gpuShare.value_or(-1), 0.0);
    EXPECT_DOUBLE_EQ(rowOf(rows, 3).gpuShare.value_or(-1), 0.0);
}

TEST(ProcessShareTest, TopByGpuListsOnlyProcessesHoldingAClientAndHoldsItsOrder) {
    std::vector<ProcessShareRow> rows;
    const auto add = [&](pid_t pid, double gpu, bool holdsClient, double cpu = 0.0) {
        ProcessSample s = holdsClient ? gpuSample(pid, 1, {client(pid, {timed("render", 0)})})
                                      : gpuSample(pid, 1, {});
        rows.push_back({.sample = s, .share = cpu, .gpuShare = gpu});
    };
    add(1, 0.30, true);
    add(2, 0.0, false, 0.9);
    add(3, 0.50, true);
    add(4, 0.0, true);
    const auto first = ProcessShare::topByGpu(rows, {}, 5);
    EXPECT_EQ(pidsOf(first), (std::vector<pid_t>{3, 1, 4}));

    // 1 edges past 3, not by the margin; then clearly.
    rows[0].gpuShare = 0.52;
    const auto held = ProcessShare::topByGpu(rows, first, 5);
    EXPECT_EQ(pidsOf(held), (std::vector<pid_t>{3, 1, 4}));
    rows[0].gpuShare = 0.70;
    EXPECT_EQ(pidsOf(ProcessShare::topByGpu(rows, held, 2)), (std::vector<pid_t>{1, 3}));

    // A process that closed its last client leaves the list; one without a share yet
    // (new since the last reading) is listed at 0.
    rows[2].sample.gpuClients.clear();
    rows[3].gpuShare.reset();
    EXPECT_EQ(pidsOf(ProcessShare::topByGpu(rows, held, 5)), (std::vector<pid_t>{1, 4}));
}

} // namespace
} // namespace velto
