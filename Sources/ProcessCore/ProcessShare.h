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

} // namespace ProcessShare
} // namespace velto
