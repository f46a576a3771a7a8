#include "ProcessCore/ProcessSignal.h"

#include "GaugeKit/RootFolder.h"
#include "ProcessCore/ProcessStatParser.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace velto::ProcessSignal {
namespace {

// A stat or status file of one process, read whole; absent when it cannot be.
std::optional<std::string> readSmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(got));
            if (text.size() > (std::size_t{1} << 20)) {
                ::close(fd);
                return std::nullopt;
            }
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Result send(std::string_view rootFolder, pid_t pid, std::uint64_t expectedStartTime, int signal) {
    if (pid <= 0) {
        return Result::Failed;
    }
    const Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0) {
        return errno == ESRCH ? Result::Gone : Result::Failed;
    }
    // From here the descriptor names one process for good; the files below tell whether
    // it is the one expected.
    const std::string folder =
        underRootFolder(rootFolder, "proc/" + std::to_string(static_cast<long long>(pid)));
    const std::optional<std::string> statText = readSmall(folder + "/stat");
    if (!statText) {
        return Result::Gone;
    }
    const auto stat = ProcessStatParser::parseStat(*statText);
    if (!stat) {
        return Result::Failed;
    }
    if (stat->startTime != expectedStartTime) {
        return Result::Replaced;
    }
    if (stat->state == 'Z' || stat->state == 'X') {
        return Result::Gone;
    }
    const std::optional<std::string> status = readSmall(folder + "/status");
    const std::optional<uid_t> uid =
        status ? ProcessStatParser::parseRealUid(*status) : std::nullopt;
    if (!uid) {
        return status ? Result::Failed : Result::Gone;
    }
    if (*uid != ::getuid()) {
        return Result::NotPermitted;
    }
    if (::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0) == 0) {
        return Result::Sent;
    }
    switch (errno) {
    case ESRCH:
        return Result::Gone;
    case EPERM:
        return Result::NotPermitted;
    default:
        return Result::Failed;
    }
}

} // namespace velto::ProcessSignal
