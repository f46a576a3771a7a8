#include "GPUCore/GPUMetricsSource.h"

#include "GPUCore/GPUCalculator.h"

#include <utility>

namespace velto {

GPUMetricsSource::GPUMetricsSource(std::string_view rootFolder, std::string nvmlLibrary)
    : SampledMetricsSource(FirstReading::AtStart), m_rootFolder(rootFolder), m_drm(rootFolder),
      m_nvml(std::move(nvmlLibrary)) {}

// The NVIDIA library goes with its reader.
GPUMetricsSource::~GPUMetricsSource() = default;

void GPUMetricsSource::stopped() {
    m_nvml.release();
}

void GPUMetricsSource::sample() {
    std::vector<GPUAccelerator> accelerators;
    m_drm.read(accelerators);
    m_nvml.read(accelerators);
    GPUSnapshot snapshot{GPUCalculator::highest(accelerators), GPUSnapshot::Clock::now(),
                         std::move(accelerators)};
    publish(std::move(snapshot));
}

} // namespace velto
