#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace velto {

/// One accelerator that reported a value: its name (the DRM driver, or the NVIDIA
/// device name) and its busy fraction in [0, 1].
struct GPUAccelerator {
    QString name;
    double utilization = 0.0;

    friend bool operator==(const GPUAccelerator&, const GPUAccelerator&) = default;
};

/// What the GPU views show: the highest busy fraction in [0, 1] among the accelerators
/// that reported one, absent when none did, and when it was read; then each of those
/// accelerators in reading order (DRM cards by number, then NVIDIA GPUs).
struct GPUSnapshot {
    using Clock = std::chrono::system_clock;

    std::optional<double> utilization;
    Clock::time_point timestamp;
    std::vector<GPUAccelerator> accelerators;

    friend bool operator==(const GPUSnapshot&, const GPUSnapshot&) = default;
};

} // namespace velto
