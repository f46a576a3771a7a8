#include "ProcessCore/ProcessTable.h"

#include "GaugeKit/RootFolder.h"
#include "ProcessFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velto {
namespace {

using test::FixtureProcess;
using namespace std::string_literals;

const ProcessSample* find(const std::vector<ProcessSample>& samples, pid_t pid) {
    const auto found = std::find_if(samples.begin(), samples.end(),
                                    [pid](const ProcessSample& s) { return s.pid == pid; });
    return found == samples.end() ? nullptr : &*found;
}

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
    root.write(QStringLiteral("proc/302/stat"), "302 (cut");
    root.write(QStringLiteral("proc/302/statm"), "1 1\n");
    // A folder with its files gone: a process that ended between the listing and the reads.
    root.write(QStringLiteral("proc/303/.keep"), "");
    root.write(QStringLiteral("proc/self/stat"), test::statLine({.pid = 300, .commandLine = {}}));
    root.write(QStringLiteral("proc/stat"), "cpu 1 2 3 4\n");

    ProcessTable table(root.folder());
    const std::vector<ProcessSample>& samples = table.walk();
    EXPECT_EQ(pids(samples), (std::vector<pid_t>{1, 300}));
    const ProcessSample* init = find(samples, 1);
    ASSERT_TRUE(init);
    EXPECT_EQ(init->name, "init");
    EXPECT_EQ(init->cpuTicks, 42u);
    EXPECT_EQ(init->startTime, 5u);
    EXPECT_EQ(init->uid, 0u);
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
    EXPECT_EQ(find(samples, 20)->name, "gnome-characters");
    EXPECT_EQ(find(samples, 21)->name, "short");
    // stat, statm and status of each, and one cmdline.
    EXPECT_EQ(table.filesOpened(), 7u);
}

TEST_F(ProcessTableTest, FindsThisProcessInTheRunningSystem) {
    ProcessTable table{std::string(kSystemRootFolder)};
    const std::vector<ProcessSample>& samples = table.walk();
    const ProcessSample* self = find(samples, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, "ProcessCoreTests");
    EXPECT_EQ(self->uid, ::getuid());
    EXPECT_GT(self->residentBytes, 0u);
    EXPECT_GT(self->startTime, 0u);
    EXPECT_FALSE(find(samples, 2)) << "kthreadd is a kernel thread";
}

TEST_F(ProcessTableTest, AMissingProcFolderGivesNoProcesses) {
    ProcessTable table(root.folder() + "/nowhere");
    EXPECT_TRUE(table.walk().empty());
}

} // namespace
} // namespace velto
