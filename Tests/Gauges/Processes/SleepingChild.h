#pragma once

#include "ProcessCore/ProcessStatParser.h"

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::test {

/// The stat line of the running system's process @p pid, read into @p text.
inline std::optional<ProcessStatParser::ProcessStat> statOf(pid_t pid, std::string& text) {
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
    /// The exit status once the child has ended, reaping it; absent while it runs.
    std::optional<int> ended() {
        int status = 0;
        if (m_reaped || ::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            return std::nullopt;
        }
        m_reaped = true;
        return status;
    }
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

} // namespace velto::test
