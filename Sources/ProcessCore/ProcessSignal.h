#pragma once

#include <cstdint>
#include <string_view>
#include <sys/types.h>

namespace velto {

namespace ProcessSignal {

enum class Result {
    Sent,
    /// The process has ended (or only its zombie is left).
    Gone,
    /// The pid now names another process: its start time is not the expected one.
    Replaced,
    /// The process belongs to another user, or the kernel refused the signal.
    NotPermitted,
    Failed,
};

/// Sends @p signal to process @p pid only while it is still the process that started at
/// @p expectedStartTime (clock ticks after boot, as its stat has it) and belongs to the
/// current user. The process is pinned with a pidfd first and its start time read from
/// <@p rootFolder>/proc/<pid>/stat after, so a pid reused between the check and the
/// signal cannot receive it.
Result send(std::string_view rootFolder, pid_t pid, std::uint64_t expectedStartTime, int signal);

} // namespace ProcessSignal
} // namespace velto
