#include "ProcessCore/ProcessSignal.h"

#include "ProcessCore/ProcessStatParser.h"
#include "ProcessFixture.h"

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

std::optional<ProcessStatParser::ProcessStat> statOf(pid_t pid, std::string& text) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return ProcessStatParser::parseStat(text);
}

/// A child that sleeps until it is signalled, reaped at the end if the test did not.
class Child {
public:
    Child() {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    std::uint64_t startTime() const {
        std::string text;
        const auto stat = statOf(m_pid, text);
        return stat ? stat->startTime : 0;
    }
    bool alive() const { return ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    int reap() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

TEST(ProcessSignalTest, SignalsOnlyTheProcessThatStartedAtTheExpectedTime) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    const std::uint64_t start = child.startTime();
    ASSERT_NE(start, 0u);

    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start + 1, SIGTERM), Result::Replaced);
    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start - 1, SIGKILL), Result::Replaced);
    EXPECT_TRUE(child.alive());

    EXPECT_EQ(ProcessSignal::send("/", child.pid(), start, SIGTERM), Result::Sent);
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
