#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace velto {

/// One process as one walk of /proc saw it. A pid alone names a process only until it
/// ends and the kernel hands the number out again; (pid, startTime) names it for good.
struct ProcessSample {
    pid_t pid = 0;
    /// Clock ticks after boot at which the process started (field 22 of its stat).
    std::uint64_t startTime = 0;
    std::string name;
    uid_t uid = 0;
    /// User and system time together, in clock ticks.
    std::uint64_t cpuTicks = 0;
    std::uint64_t residentBytes = 0;
};

/// What names one process across readings.
struct ProcessKey {
    pid_t pid = 0;
    std::uint64_t startTime = 0;

    friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
};

} // namespace velto
