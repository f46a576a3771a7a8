/*
 * Drives ProcessTable::walk over a FixtureRoot's proc tree, and once over the running system,
 * checking which folders become samples and what each one carries. Successive walks on one table
 * follow processes as they appear, end or are replaced under the same pid. They also show engine
 * times held at their largest value while clients are read, and samples feeding
 * ProcessShare::compute. filesOpened counts every file or folder the table opens over its life.
 * That count pins down that cmdline is read only for cut names, and fdinfo only when
 * GpuClients::Read is asked for and the descriptor is a DRM node.
 */
#include "ProcessCore/ProcessTable.h"

#include "DrmFdinfoTexts.h"
#include "GaugeKit/RootFolder.h"
#include "ProcessCore/ProcessShare.h"
#include "ProcessFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace velto {
namespace {

using test::FixtureProcess;
using namespace std::string_literals;

// Returns a pointer into samples, or null when the pid is absent; the pointer is valid only while
// samples stays unchanged.
const ProcessSample* find(const std::vector<ProcessSample>& samples, pid_t pid) {
    const auto found = std::find_if(samples.begin(), samples.end(),
                                    [pid](const ProcessSample& s) { return s.pid == pid; });
    return found == samples.end() ? nullptr : &*found;
}

// Sorted so that tests compare the set of pids whatever order the walk lists them in.
std::vector<pid_t> pids(const std::vector<ProcessSample>& samples) {
    std::vector<pid_t> result;
    for (const ProcessSample& s : samples) {
        result.push_back(s.pid);
    }
    std::sort(result.begin(), result.end());
    return result;
}

class ProcessTableTest : public ::testing::Test {
protected:
    test::FixtureRoot root;
    // The system page size, since resident bytes are statm's resident pages times it.
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
};

TEST_F(ProcessTableTest, ReadsUserProcessesAndLeavesOutKernelThreadsZombiesAndGarbage) {
    test::writeProcess(root, {.pid = 1,
                              .comm = "init",
                              .parentPid = 0,
                              .userTicks = 30,
                              .systemTicks = 12,
                              .startTime = 5,
                              .residentPages = 300,
                              .uid = 0,
                              .commandLine = {}});
    // kthreadd is pid 2 and kworker's parent is 2, so both are kernel threads whatever their
    // flags.
    test::writeProcess(
        root, {.pid = 2, .comm = "kthreadd", .parentPid = 0, .flags = 0x208040, .commandLine = {}});
    test::writeProcess(
        root,
        {.pid = 40, .comm = "kworker/0:1", .parentPid = 2, .flags = 0x4208060, .commandLine = {}});
    test::writeProcess(root, {.pid = 300,
                              .comm = "Web (Content) 2",
                              .startTime = 77,
                              .residentPages = 2500,
                              .uid = 1000,
                              .commandLine = {}});
    test::writeProcess(
        root, {.pid = 301, .comm = "defunct", .state = 'Z', .residentPages = 0, .commandLine = {}});
    // A cut stat line makes pid 302 unreadable, so it is dropped even though its statm is fine.
    root.write(QStringLiteral("proc/302/stat"), "302 (cut");
    root.write(QStringLiteral("proc/302/statm"), "1 1\n");
    // A folder with its files gone: a process that ended between the listing and the reads.
    root.write(QStringLiteral("proc/303/.keep"), "");
    // Non-numeric entries are not processes: self is skipped even though its stat copies pid 300,
    // which still appears once, and proc/stat is a file, not a process folder.
    root.write(QStringLiteral("proc/self/stat"), test::statLine({.pid = 300, .commandLine = {}}));
    root.write(QStringLiteral("proc/stat"), "cpu 1 2 3 4\n");

    ProcessTable table(root.folder());
    const std::vector<ProcessSample>& samples = table.walk();
    EXPECT_EQ(pids(samples), (std::vector<pid_t>{1, 300}));
    const ProcessSample* init = find(samples, 1);
    ASSERT_TRUE(init);
    EXPECT_EQ(init->name, "init");
    // cpuTicks adds user and system ticks: 30 + 12 = 42.
    EXPECT_EQ(init->cpuTicks, 42u);
    EXPECT_EQ(init->startTime, 5u);
    EXPECT_EQ(init->uid, 0u);
    // 300 resident pages times the page size.
    EXPECT_EQ(init->residentBytes, 300 * page);
    const ProcessSample* web = find(samples, 300);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->name, "Web (Content) 2");
    EXPECT_EQ(web->uid, 1000u);
    EXPECT_EQ(web->startTime, 77u);
}

TEST_F(ProcessTableTest, FollowsProcessesAppearingEndingAndReplaced) {
    test::writeProcess(
        root, {.pid = 10, .comm = "stays", .userTicks = 100, .startTime = 50, .commandLine = {}});
    test::writeProcess(root, {.pid = 11, .comm = "ends", .startTime = 51, .commandLine = {}});
    test::writeProcess(
        root, {.pid = 12, .comm = "old", .userTicks = 900, .startTime = 52, .commandLine = {}});
    ProcessTable table(root.folder());
    EXPECT_EQ(pids(table.walk()), (std::vector<pid_t>{10, 11, 12}));

    // Pid 12 now belongs to a new process, told apart by its later start time of 400; its name and
    // ticks come fresh from the new files, not from the old process's 900.
    test::removeProcess(root, 11);
    test::writeProcess(
        root, {.pid = 12, .comm = "new", .userTicks = 3, .startTime = 400, .commandLine = {}});
    test::writeProcess(root, {.pid = 13, .comm = "appears", .startTime = 401, .commandLine = {}});
    test::writeProcess(
        root, {.pid = 10, .comm = "stays", .userTicks = 150, .startTime = 50, .commandLine = {}});
    const std::vector<ProcessSample>& samples = table.walk();
    EXPECT_EQ(pids(samples), (std::vector<pid_t>{10, 12, 13}));
    EXPECT_EQ(find(samples, 10)->cpuTicks, 150u);
    EXPECT_EQ(find(samples, 12)->name, "new");
    EXPECT_EQ(find(samples, 12)->startTime, 400u);
    EXPECT_EQ(find(samples, 12)->cpuTicks, 3u);
}

TEST_F(ProcessTableTest, ReadsTheCommandLineOnlyForNamesCutAt15) {
    test::writeProcess(root, {.pid = 20,
                              .comm = "gnome-character",
                              .commandLine = "/usr/bin/gnome-characters\0--gapplication\0"s});
    test::writeProcess(root, {.pid = 21, .comm = "short", .commandLine = "/usr/bin/other\0"s});
    ProcessTable table(root.folder());
    const std::vector<ProcessSample>& samples = table.walk();
    // gnome-character is exactly 15 characters, so its cmdline is opened and the name completed.
    // short is under 15 and keeps its name with no cmdline read, which the count of 2 × 3 + 1 = 7
    // files confirms.
    EXPECT_EQ(find(samples, 20)->name, "gnome-characters");
    EXPECT_EQ(find(samples, 21)->name, "short");
    // stat, statm and status of each, and one cmdline.
    EXPECT_EQ(table.filesOpened(), 7u);
}

TEST_F(ProcessTableTest, FindsThisProcessInTheRunningSystem) {
    // kSystemRootFolder points the table at the live system, and the expected name is this test
    // binary's.
    ProcessTable table{std::string(kSystemRootFolder)};
    const std::vector<ProcessSample>& samples = table.walk();
    const ProcessSample* self = find(samples, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, "ProcessCoreTests");
    EXPECT_EQ(self->uid, ::getuid());
    EXPECT_GT(self->residentBytes, 0u);
    EXPECT_GT(self->startTime, 0u);
    EXPECT_FALSE(find(samples, 2)) << "kthreadd is a kernel thread";

    // Its descriptors can be read, and none of them is a DRM client.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // /dev/null is held open so the process has at least one descriptor that is not a DRM node;
    // reading clients marks gpuClientsRead and still finds none.
    const ProcessSample* again = find(table.walk(ProcessTable::GpuClients::Read), ::getpid());
    ::close(null);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->gpuClientsRead);
    EXPECT_TRUE(again->gpuClients.empty());
}

std::vector<std::uint64_t> clientIds(const ProcessSample& sample) {
    std::vector<std::uint64_t> ids;
    for (const DrmClient& client : sample.gpuClients) {
        ids.push_back(client.key.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Returns the render engine's busy time on the first client, or 0 when that client has no such
// engine; at(0) throws when the sample has no client.
std::uint64_t renderTime(const ProcessSample& sample) {
    for (const DrmEngineUse& engine : sample.gpuClients.at(0).engines) {
        if (engine.name == "render") {
            return engine.busyNanoseconds;
        }
    }
    return 0;
}

TEST_F(ProcessTableTest, ReadsEachDrmClientOnceFromDrmDescriptorsOnlyAndOnlyWhenAsked) {
    using test::writeDescriptor;
    test::writeProcess(root, {.pid = 500, .comm = "game", .commandLine = {}});
    // One client open through two descriptors, another through the primary node.
    writeDescriptor(root, 500, 3, "/dev/dri/renderD128", test::i915Fdinfo(7, 1000));
    // Descriptors 3 and 4 carry the same client id 7, so the table must merge them into one
    // client.
    writeDescriptor(root, 500, 4, "/dev/dri/renderD128", test::i915Fdinfo(7, 1000));
    writeDescriptor(root, 500, 5, "/dev/dri/card0", test::i915Fdinfo(9, 50));
    // Not DRM descriptors, whose fdinfo is never opened even where it looks like a client's.
    writeDescriptor(root, 500, 6, "socket:[4421]", test::i915Fdinfo(99, 1));
    writeDescriptor(root, 500, 7, "/dev/null", "pos:\t0\nflags:\t02\n");
    writeDescriptor(root, 500, 8, "pipe:[1177]", "pos:\t0\n");
    // DRM descriptors that are no countable client: closed since the listing, no client id.
    writeDescriptor(root, 500, 9, "/dev/dri/renderD128", "");
    // Descriptor 9 targets a DRM node but its fdinfo is removed, as if it closed after the fd
    // listing; the attempt to open it is still counted.
    root.remove(QStringLiteral("proc/500/fdinfo/9"));
    // Descriptor 10 is a DRM node whose fdinfo has no client id, so it adds no client.
    writeDescriptor(root, 500, 10, "/dev/dri/renderD129",
                    "drm-driver:\tamdgpu\ndrm-engine-gfx:\t5 ns\n");
    // Descriptors that cannot be listed (another user's process): nothing known.
    test::writeProcess(root, {.pid = 501, .comm = "private", .commandLine = {}});
    // 501 gets no fd folder at all, so its clients cannot be read and gpuClientsRead stays false;
    // 502 has only a terminal descriptor.
    test::writeProcess(root, {.pid = 502, .comm = "shell", .commandLine = {}});
    writeDescriptor(root, 502, 0, "/dev/pts/0", "pos:\t0\n");

    ProcessTable table(root.folder());
    // A plain walk leaves every sample's clients empty and unread.
    for (const ProcessSample& sample : table.walk()) {
        EXPECT_TRUE(sample.gpuClients.empty());
        EXPECT_FALSE(sample.gpuClientsRead);
    }
    // stat, statm and status of each: no descriptor is looked at.
    EXPECT_EQ(table.filesOpened(), 9u);

    // filesOpened keeps counting across walks, so the expected total adds this walk's opens to the
    // first walk's 9.
    const std::vector<ProcessSample>& samples = table.walk(ProcessTable::GpuClients::Read);
    const ProcessSample* game = find(samples, 500);
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->gpuClientsRead);
    EXPECT_EQ(clientIds(*game), (std::vector<std::uint64_t>{7, 9}));
    for (const DrmClient& client : game->gpuClients) {
        EXPECT_EQ(client.driver, "i915");
        // Both clients, one through renderD128 and one through card0, report the same driver and
        // device.
        EXPECT_EQ(client.key.device, "0000:00:02.0");
    }
    EXPECT_FALSE(find(samples, 501)->gpuClientsRead);
    EXPECT_TRUE(find(samples, 502)->gpuClientsRead);
    EXPECT_TRUE(find(samples, 502)->gpuClients.empty());
    // Each process's three files and fd folder, and the fdinfo of descriptors 3, 4, 5, 9
    // and 10 alone.
    EXPECT_EQ(table.filesOpened(), 9u + 3u * 4u + 5u);

    // Asked no more: the clients go.
    EXPECT_TRUE(find(table.walk(), 500)->gpuClients.empty());
}

// After a fork both processes hold client 30; each lists it once, the child through two
// descriptors, with the same render time.
TEST_F(ProcessTableTest, ProcessesSharingAClientAfterAForkEachHoldIt) {
    test::writeProcess(root, {.pid = 600, .comm = "parent", .startTime = 10, .commandLine = {}});
    test::writeProcess(root, {.pid = 601, .comm = "child", .startTime = 11, .commandLine = {}});
    test::writeDescriptor(root, 600, 12, "/dev/dri/renderD128", test::i915Fdinfo(30, 4000));
    test::writeDescriptor(root, 601, 12, "/dev/dri/renderD128", test::i915Fdinfo(30, 4000));
    test::writeDescriptor(root, 601, 13, "/dev/dri/renderD128", test::i915Fdinfo(30, 4000));
    ProcessTable table(root.folder());
    const std::vector<ProcessSample>& samples = table.walk(ProcessTable::GpuClients::Read);
    for (const pid_t pid : {600, 601}) {
        ASSERT_TRUE(find(samples, pid));
        EXPECT_EQ(clientIds(*find(samples, pid)), (std::vector<std::uint64_t>{30})) << pid;
        EXPECT_EQ(renderTime(*find(samples, pid)), 4000u) << pid;
    }
}

TEST_F(ProcessTableTest, EngineTimesStayAtTheLargestValueSeenUntilTheDriverCatchesUp) {
    test::writeProcess(root, {.pid = 700, .comm = "player", .commandLine = {}});
    // Rewrites descriptor 3's fdinfo for client 41 with a new render time.
    const auto render = [&](unsigned long long nanoseconds) {
        test::writeDescriptor(root, 700, 3, "/dev/dri/renderD128",
                              test::i915Fdinfo(41, nanoseconds));
    };
    constexpr auto kRead = ProcessTable::GpuClients::Read;
    ProcessTable table(root.folder());
    render(5000);
    EXPECT_EQ(renderTime(*find(table.walk(kRead), 700)), 5000u);
    // Lower readings of 4000 and then 4500 keep the 5000 already seen; 6000 passes it and is
    // taken.
    render(4000);
    EXPECT_EQ(renderTime(*find(table.walk(kRead), 700)), 5000u);
    render(4500);
    EXPECT_EQ(renderTime(*find(table.walk(kRead), 700)), 5000u);
    render(6000);
    EXPECT_EQ(renderTime(*find(table.walk(kRead), 700)), 6000u);

    // A walk without the clients forgets them: a client id handed out again later is a
    // new client, whose smaller time is its own.
    table.walk();
    render(100);
    // After the forgetting walk, 100 is below the old 5000 yet is reported as it stands.
    EXPECT_EQ(renderTime(*find(table.walk(kRead), 700)), 100u);
}

TEST_F(ProcessTableTest, GpuSharesFromWalksOfAChangingTree) {
    constexpr unsigned long long kSecond = 1'000'000'000;
    constexpr auto kRead = ProcessTable::GpuClients::Read;
    // Writes the process with the given start time and one render client on descriptor 3,
    // replacing any earlier files for that pid.
    const auto process = [&](pid_t pid, std::uint64_t start, unsigned long long clientId,
                             unsigned long long render) {
        test::writeProcess(root, {.pid = pid, .startTime = start, .commandLine = {}});
        test::writeDescriptor(root, pid, 3, "/dev/dri/renderD128",
                              test::i915Fdinfo(clientId, render));
    };
    const auto shares = [](const std::vector<ProcessSample>& before,
                           const std::vector<ProcessSample>& after) {
        std::map<pid_t, std::optional<double>> result;
        // Each share is measured over one second of wall time, in the same nanosecond units as the
        // render times.
        for (const ProcessShareRow& row : ProcessShare::compute(before, after, 100, kSecond)) {
            result[row.sample.pid] = row.gpuShare;
        }
        return result;
    };
    process(800, 1, 1, kSecond);
    process(801, 2, 2, 0);
    process(802, 3, 3, kSecond);
    ProcessTable table(root.folder());
    // The walk's samples last only until the next walk.
    std::vector<ProcessSample> first = table.walk(kRead);

    process(800, 1, 1, kSecond + kSecond / 4);
    process(801, 2, 2, kSecond / 2);
    test::removeProcess(root, 802);
    process(803, 4, 4, 30 * kSecond);
    std::vector<ProcessSample> second = table.walk(kRead);
    // 800 did a quarter second of render work in one second, giving 0.25. 801 went from 0 to half
    // a second, giving 0.5. 803 is new, so it has no share. 802 ended and gets no row, which
    // leaves 3 entries.
    auto result = shares(first, second);
    EXPECT_EQ(result.size(), 3u);
    EXPECT_DOUBLE_EQ(result[800].value_or(-1), 0.25);
    EXPECT_DOUBLE_EQ(result[801].value_or(-1), 0.5);
    EXPECT_FALSE(result[803]);

    // 801's driver reports less for a moment, then catches up: only what was done past
    // the largest figure counts, once.
    process(801, 2, 2, kSecond * 4 / 10);
    std::vector<ProcessSample> third = table.walk(kRead);
    // 0.4 s is below the 0.5 s already held, so the time stays at 0.5 s and the share is 0.
    EXPECT_DOUBLE_EQ(shares(second, third)[801].value_or(-1), 0.0);
    process(801, 2, 2, kSecond * 6 / 10);
    // 0.6 s passes the held 0.5 s by 0.1 s over one second.
    EXPECT_NEAR(shares(third, table.walk(kRead))[801].value_or(-1), 0.1, 1e-12);
}

TEST_F(ProcessTableTest, AMissingProcFolderGivesNoProcesses) {
    // A root whose proc folder does not exist yields an empty walk rather than an error.
    ProcessTable table(root.folder() + "/nowhere");
    EXPECT_TRUE(table.walk().empty());
}

} // namespace
} // namespace velto
