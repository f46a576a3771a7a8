#pragma once

#include "GPUCore/DrmCardReader.h"
#include "GPUCore/GPUSnapshot.h"
#include "GPUCore/NvmlApi.h"
#include "GPUCore/NvmlReader.h"

#include <GaugeKit/RootFolder.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <string>
#include <string_view>

namespace velto {

/// Reads the GPU's utilization on a main-loop timer and publishes it as latest(). Shared
/// by the GPU widget and its views.
///
/// Each reading asks every accelerator once in a fixed order, the DRM cards first and
/// then the NVIDIA GPUs (also when a card reported: hybrid laptops have both), lists
/// those that report and takes the highest value as the reading; when none reports
/// one the snapshot carries no utilization. Every reading publishes, also when
/// nothing changed.
class GPUMetricsSource : public SampledMetricsSource<GPUSnapshot> {
    Q_OBJECT
public:
    /// Walks the cards under sys/class/drm of @p rootFolder and loads the management
    /// library @p nvmlLibrary.
    explicit GPUMetricsSource(std::string_view rootFolder = kSystemRootFolder,
                              std::string nvmlLibrary = nvml::kDefaultLibrary);
    ~GPUMetricsSource() override;

    /// The folder the source reads under, where the views find the processes too.
    const std::string& rootFolder() const { return m_rootFolder; }

private:
    void sample() override;
    /// A stopped gauge keeps no driver session open.
    void stopped() override;

    std::string m_rootFolder;
    DrmCardReader m_drm;
    NvmlReader m_nvml;
};

} // namespace velto
