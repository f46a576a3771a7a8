#pragma once

#include "ProcessCore/ProcessSample.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velto {

/// One process of the current reading with its CPU share over the interval.
struct ProcessShareRow {
    ProcessSample sample;
    /// CPU time over the interval divided by the interval's ticks; absent for a process
    /// that the previous reading did not have, whose time before that reading cannot be
    /// told from its time within the interval.
    std::optional<double> share;
    /// The process's GPU use over the interval, from 0 to 1: the share of its busiest
    /// engine (GPU time on that engine over the interval, over the engine's capacity).
    /// Absent where the CPU share is, and where either reading did not read the process's
    /// DRM clients.
    std::optional<double> gpuShare{};
};

/// How far a row must pass the one above it before it takes its place: by more than
/// @c relative times that row's value plus @c absolute.
struct Hysteresis {
    double relative = 0.0;
    double absolute = 0.0;
};

namespace ProcessShare {

/// Each process of @p current with its share of @p elapsedTicks: the machine's ticks over
/// the interval (all processors' summed from /proc/stat for a share of the machine, or
/// seconds times CLK_TCK for a share of one processor). A process is matched to the
/// previous reading by pid and start time, so a pid taken over by a new process is a new
/// process. Counters that went backwards give 0. With no elapsed ticks, no share.
std::vector<ProcessShareRow> compute(const std::vector<ProcessSample>& previous,
                                     const std::vector<ProcessSample>& current,
                                     std::uint64_t elapsedTicks);

/// As compute(), and each row's gpuShare too: @p elapsedNanoseconds is the wall time
/// between the two walks. A client counts only where both readings have it, each
/// engine counter by how far it grew (not at all where it shrank), so a client opened or
/// handed over within the interval adds nothing until the next reading. Engines that
/// report cycles are taken as cycles over the GPU clock's cycles, and need no wall time.
std::vector<ProcessShareRow> compute(const std::vector<ProcessSample>& previous,
                                     const std::vector<ProcessSample>& current,
                                     std::uint64_t elapsedTicks, std::uint64_t elapsedNanoseconds);

/// The GPU share of one process from its two samples, as compute() gives it; absent for
/// two different processes and with no elapsed time.
std::optional<double> gpuShare(const ProcessSample& previous, const ProcessSample& current,
                               std::uint64_t elapsedNanoseconds);

/// Hysteresis of the CPU list: a row passes the one above it by over a tenth of it plus
/// half a point.
inline constexpr Hysteresis kShareHysteresis{0.10, 0.005};
/// Hysteresis of the memory list: by over 5 % plus 1 MiB.
inline constexpr Hysteresis kMemoryHysteresis{0.05, 1024.0 * 1024.0};

/// The @p count processes of @p rows using the most CPU, keeping @p previousOrder (the
/// result of the last call) where the figures barely changed. Processes without a share
/// count as 0.
std::vector<ProcessKey> topByShare(const std::vector<ProcessShareRow>& rows,
                                   const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                   Hysteresis hysteresis = kShareHysteresis);

/// As topByShare(), by resident memory.
std::vector<ProcessKey> topByMemory(const std::vector<ProcessShareRow>& rows,
                                    const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                    Hysteresis hysteresis = kMemoryHysteresis);

/// As topByShare(), by GPU share, among the processes that hold a DRM client: one that
/// does not cannot use the GPU and is left out, so the list may be shorter than @p count.
/// Processes without a GPU share count as 0.
std::vector<ProcessKey> topByGpu(const std::vector<ProcessShareRow>& rows,
                                 const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                 Hysteresis hysteresis = kShareHysteresis);

} // namespace ProcessShare
} // namespace velto
