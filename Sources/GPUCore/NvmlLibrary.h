#pragma once

#include "GPUCore/NvmlApi.h"

#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velto {

/// One loaded and initialised copy of NVIDIA's management library. Destroying it shuts
/// the library down and unloads it.
class NvmlLibrary {
public:
    /// Loads @p path and initialises it; null when the file is missing, lacks one of
    /// the calls, or fails to initialise, with nothing left loaded.
    static std::unique_ptr<NvmlLibrary> open(const std::string& path);
    ~NvmlLibrary();

    NvmlLibrary(const NvmlLibrary&) = delete;
    NvmlLibrary& operator=(const NvmlLibrary&) = delete;

    /// The number of GPUs; absent when the library cannot count them (driver gone).
    std::optional<unsigned> deviceCount() const;
    /// The statistics dictionary of GPU @p index, with its utilization under
    /// "Device Utilization %"; empty when that GPU cannot be asked.
    QVariantMap statistics(unsigned index) const;
    /// The product name of GPU @p index ("NVIDIA GeForce RTX 4070"); "NVIDIA GPU <index>"
    /// when the library cannot tell it.
    QString name(unsigned index) const;
    /// The frame buffer memory of GPU @p index, used and in all, in bytes; absent when
    /// the library cannot tell it.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> memory(unsigned index) const;

private:
    explicit NvmlLibrary(void* handle);

    void* m_handle;
    nvml::ShutdownFunction m_shutdown = nullptr;
    nvml::DeviceGetCountFunction m_deviceGetCount = nullptr;
    nvml::DeviceGetHandleByIndexFunction m_deviceGetHandleByIndex = nullptr;
    nvml::DeviceGetUtilizationRatesFunction m_deviceGetUtilizationRates = nullptr;
    // Optional: a name is only shown, never needed for a reading.
    nvml::DeviceGetNameFunction m_deviceGetName = nullptr;
    nvml::DeviceGetMemoryInfoFunction m_deviceGetMemoryInfo = nullptr;
    bool m_initialised = false;
};

} // namespace velto
