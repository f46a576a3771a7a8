/*
 * Checks ProcessSignal::send against real child processes and a fixture root folder. A signal goes
 * out only when the pid's start time matches the one given. A different start time reads as
 * Replaced, and an ended, reaped or zombie process reads as Gone. A process that the root folder
 * shows under another uid reads as NotPermitted. The last test shows that send judges ownership
 * and existence by the given root folder, not by the live system.
 */
#include "ProcessCore/ProcessSignal.h"

#include "ProcessCore/ProcessStatParser.h"
#include "ProcessFixture.h"
#include "SleepingChild.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velto {
namespace {

using Result = ProcessSignal::Result;
using test::Child;
using test::statOf;

TEST(ProcessSignalTest, SignalsOnlyTheProcessThatStartedAtTheExpectedTime) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    const std::uint64_t start = child.startTime();
    ASSERT_NE(start, 0u);

    // Start times one above and one below both count as another process, and the child still being
    // alive shows that even SIGKILL was not sent.
    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start + 1, SIGTERM), Result::Replaced);
    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start - 1, SIGKILL), Result::Replaced);
    EXPECT_TRUE(child.alive());

    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start, SIGTERM), Result::Sent);
    // reap collects the wait status, which proves that the matching call delivered SIGTERM itself.
    const int status = child.reap();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start, SIGTERM), Result::Gone);
}

TEST(ProcessSignalTest, AZombieIsGone) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    std::string text;
    std::optional<ProcessStatParser::ProcessStat> stat;
    // The child exits at once but is not reaped, so it turns into a zombie; poll up to 500 times,
    // 10 ms apart, for state Z.
    for (int i = 0; i < 500; ++i) {
        stat = statOf(pid, text);
        if (stat && stat->state == 'Z') {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stat && stat->state == 'Z');
    EXPECT_EQ(ProcessSignal::send("/", pid, stat->startTime, SIGTERM), Result::Gone);
    ::waitpid(pid, nullptr, 0);
}

TEST(ProcessSignalTest, LeavesAnotherUsersProcessAlone) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    // The same process as the root folder shows it, owned by someone else.
    test::FixtureRoot root;
    // The fixture shows the real child's pid and start time but a uid one above this user's, so
    // send must refuse on the folder's owner alone.
    test::writeProcess(root, {.pid = child.pid(),
                              .comm = "sleep",
                              .startTime = child.startTime(),
                              .uid = ::getuid() + 1,
                              .commandLine = {}});
    EXPECT_EQ(ProcessSignal::send(root.folder(), child.pid(), child.startTime(), SIGKILL),
              Result::NotPermitted);
    EXPECT_TRUE(child.alive());
    // The root folder's process list has no such pid: the process is gone as far as it tells.
    test::removeProcess(root, child.pid());
    EXPECT_EQ(ProcessSignal::send(root.folder(), child.pid(), child.startTime(), SIGKILL),
              Result::Gone);
    EXPECT_TRUE(child.alive());
}

} // namespace
} // namespace velto
