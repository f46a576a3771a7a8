#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velto {

/// What one engine of a GPU did for one DRM client, as the client's fdinfo has it. An
/// engine reports busy time (drm-engine-<name>), or busy cycles against the GPU's clock
/// (drm-cycles-<name> with drm-total-cycles-<name>), or both.
struct DrmEngineUse {
    /// The driver's engine name: "render", "video", "gfx", "rcs"...
    std::string name;
    /// Time the engine spent on the client's work, in nanoseconds.
    std::uint64_t busyNanoseconds = 0;
    /// Engine cycles spent on the client's work.
    std::uint64_t cycles = 0;
    /// The GPU clock the cycles count against, read with them.
    std::uint64_t totalCycles = 0;
    /// Identical hardware engines grouped under this name; never 0.
    std::uint32_t capacity = 1;
    bool hasBusyTime = false;
    bool hasCycles = false;
    bool hasTotalCycles = false;

    /// Whether the share is taken from cycles over the GPU clock rather than from time.
    bool countsCycles() const { return hasCycles && hasTotalCycles; }
};

/// Names one DRM client: one open of a DRM device, which every descriptor duplicated
/// from it, in this process or in another after a fork, shares.
struct DrmClientKey {
    /// drm-pdev (the PCI slot, "0000:00:02.0"), or the driver's name where the device
    /// is not a PCI one: the client id is then unique over the whole machine.
    std::string device;
    std::uint64_t id = 0;

    friend bool operator==(const DrmClientKey&, const DrmClientKey&) = default;
    friend auto operator<=>(const DrmClientKey&, const DrmClientKey&) = default;
};

/// One DRM client as one fdinfo read saw it.
struct DrmClient {
    DrmClientKey key;
    /// drm-driver: "i915", "xe", "amdgpu"...
    std::string driver;
    std::vector<DrmEngineUse> engines;
    /// Buffer memory the client holds, over all memory regions, in bytes: the regions'
    /// drm-resident-<region> where the driver reports them, else their drm-memory-<region>.
    std::uint64_t memoryBytes = 0;
};

} // namespace velto
