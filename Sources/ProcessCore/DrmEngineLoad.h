#pragma once

#include "ProcessCore/DrmClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// How busy GPU engines were between two readings of DRM clients' usage figures.
namespace velto::DrmEngineLoad {

/// The share of one engine that one client took between two readings, from 0 up: cycles
/// over the GPU clock's cycles where both readings count cycles, else busy time over
/// @p elapsedNanoseconds. Counters that went backwards give 0. Absent where the readings
/// cannot tell (cycles without a clock that moved, time without wall time).
std::optional<double> engineShare(const DrmEngineUse& then, const DrmEngineUse& now,
                                  std::uint64_t elapsedNanoseconds);

/// One device's load: the busiest of its engines.
struct DeviceLoad {
    /// The clients' DrmClientKey::device: a PCI slot, or a driver's name.
    std::string device;
    /// From 0 to 1.
    double busy = 0.0;

    friend bool operator==(const DeviceLoad&, const DeviceLoad&) = default;
};

/// The load of each device that a client of @p current uses, in the order the devices
/// first appear there. A client counts only where @p previous has it too, each engine by
/// how far its counters grew, so a client opened within the interval adds nothing until
/// the next reading and one closed within it takes nothing away. Each client is to be
/// listed once in each reading, however many descriptors share it.
///
/// The clients' shares of one engine add up, divided by the engine's capacity (the
/// identical engines grouped under its name) and capped at 1; the device's figure is its
/// busiest engine. Engines working side by side (render and video, say) do not make a
/// fuller GPU than the fullest of them, and a sum over engines could pass 100 % while
/// none is saturated; the busiest one is what limits the next frame.
std::vector<DeviceLoad> byDevice(const std::vector<DrmClient>& previous,
                                 const std::vector<DrmClient>& current,
                                 std::uint64_t elapsedNanoseconds);

} // namespace velto::DrmEngineLoad
