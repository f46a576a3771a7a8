/*
 * Signals one process only while it is still the expected one and belongs to the current user. A
 * pidfd is taken first to pin the process, then the stat start time and the status uid are read.
 * The signal goes through that same pidfd, so a pid reused between the checks and the signal gets
 * nothing.
 */
#include "ProcessCore/ProcessSignal.h"

#include "GaugeKit/ProcFileReader.h"
#include "GaugeKit/RootFolder.h"
#include "GaugeKit/UniqueDescriptor.h"
#include "ProcessCore/ProcessStatParser.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace velto::ProcessSignal {
Result send(std::string_view rootFolder, pid_t pid, std::uint64_t expectedStartTime, int signal) {
    if (pid <= 0) {
        return Result::Failed;
    }
    const UniqueDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0) {
        // ESRCH: no process has the pid any more.
        return errno == ESRCH ? Result::Gone : Result::Failed;
    }
    // From here the descriptor names one process for good; the files below tell whether
    // it is the one expected.
    const std::string folder =
        underRootFolder(rootFolder, "proc/" + std::to_string(static_cast<long long>(pid)));
    // Each file is read once, by a reader that closes it when done.
    ProcFileReader statFile(folder + "/stat");
    const std::optional<std::string_view> statText = statFile.read();
    // An unreadable stat is taken as the process having ended.
    if (!statText) {
        return Result::Gone;
    }
    const auto stat = ProcessStatParser::parseStat(*statText);
    if (!stat) {
        return Result::Failed;
    }
    // Checked before the state, so a reused pid reports Replaced even when the new process is a
    // zombie.
    if (stat->startTime != expectedStartTime) {
        return Result::Replaced;
    }
    if (stat->state == 'Z' || stat->state == 'X') {
        return Result::Gone;
    }
    ProcFileReader statusFile(folder + "/status");
    const std::optional<std::string_view> status = statusFile.read();
    const std::optional<uid_t> uid =
        status ? ProcessStatParser::parseRealUid(*status) : std::nullopt;
    if (!uid) {
        // A status that was read but has no valid Uid line is Failed; one that cannot be read is
        // Gone.
        return status ? Result::Failed : Result::Gone;
    }
    if (*uid != ::getuid()) {
        return Result::NotPermitted;
    }
    if (::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0) == 0) {
        return Result::Sent;
    }
    // errno of the failed pidfd_send_signal.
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
