#pragma once

#include "ProcessCore/DrmClient.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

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
    /// The distinct DRM clients the process holds open, each once however many of its
    /// descriptors lead to it; read only by a walk that asks for them.
    std::vector<DrmClient> gpuClients{};
    /// Whether the walk read the process's descriptors: false when it was not asked to or
    /// was not allowed to (another user's process), and gpuClients then says nothing.
    bool gpuClientsRead = false;
};

/// What names one process across readings.
struct ProcessKey {
    pid_t pid = 0;
    std::uint64_t startTime = 0;

    friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
};

} // namespace velto
