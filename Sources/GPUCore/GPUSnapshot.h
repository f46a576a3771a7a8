#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace velto {

/// One accelerator that reported a value: its name (the DRM driver, or the NVIDIA
/// device name) and its busy fraction in [0, 1]; its video memory in use and in all,
/// in bytes, where its driver tells them.
struct GPUAccelerator {
    QString name;
    double utilization = 0.0;
    std::optional<std::uint64_t> memoryUsedBytes{};
    std::optional<std::uint64_t> memoryTotalBytes{};

    friend bool operator==(const GPUAccelerator&, const GPUAccelerator&) = default;
};

/// What the GPU views show: the highest busy fraction in [0, 1] among the accelerators
/// that reported one, absent when none did, and when it was read; then each of those
/// accelerators in reading order (DRM cards by number, then NVIDIA GPUs).
/// onlyOwnProcesses is set when a card's figure was added up from its DRM clients and
/// the processes of other users could not be read: the figure then covers only this
/// user's. measuring is set while such a card has no figure yet because there is no
/// interval to measure: the first reading of a run.
struct GPUSnapshot {
    using Clock = std::chrono::system_clock;

    std::optional<double> utilization;
    Clock::time_point timestamp;
    std::vector<GPUAccelerator> accelerators;
    bool onlyOwnProcesses = false;
    bool measuring = false;

    friend bool operator==(const GPUSnapshot&, const GPUSnapshot&) = default;
};

} // namespace velto
