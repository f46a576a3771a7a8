#pragma once

#include "GPUCore/DrmCardReader.h"
#include "GPUCore/GPUSnapshot.h"
#include "GPUCore/NvmlApi.h"
#include "GPUCore/NvmlReader.h"

#include <GaugeKit/RootFolder.h>
#include <ProcessCore/DrmClientWalk.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

/// Reads the GPU's utilization on a main-loop timer and publishes it as latest(). Shared
/// by the GPU widget and its views.
///
/// Each reading asks every accelerator once in a fixed order, the DRM cards first and
/// then the NVIDIA GPUs (also when a card reported: hybrid laptops have both), lists
/// those that report and takes the highest value as the reading; when none reports
/// one the snapshot carries no utilization. Every reading publishes, also when
/// nothing changed.
///
/// A card without a busy counter whose driver prints its clients' engine time (i915,
/// xe, older amdgpu) is measured from its DRM clients' fdinfo instead: their engine
/// time over the interval, added up per device (DrmEngineLoad). The clients are read
/// only while such a card is present; such a card is listed from the second reading
/// on, when there is an interval to measure.
class GPUMetricsSource : public SampledMetricsSource<GPUSnapshot> {
    Q_OBJECT
public:
    /// Walks the cards under sys/class/drm of @p rootFolder and the processes under its
    /// proc, and loads the management library @p nvmlLibrary. @p now is the steady clock
    /// the client walk paces its scans and measures intervals by, unless a test gives its own.
    explicit GPUMetricsSource(std::string_view rootFolder = kSystemRootFolder,
                              std::string nvmlLibrary = nvml::kDefaultLibrary,
                              DrmClientWalk::Clock now = {});
    ~GPUMetricsSource() override;

    /// The folder the source reads under, where the views find the processes too.
    const std::string& rootFolder() const { return m_rootFolder; }
    /// The walk of the processes' DRM clients, for tests that count its scans.
    const DrmClientWalk& clientWalk() const { return m_clients; }

private:
    void sample() override;
    /// A stopped gauge keeps no driver session open.
    void stopped() override;

    /// Appends the cards' accelerators to @p snapshot.
    void addCards(GPUSnapshot& snapshot);

    std::string m_rootFolder;
    DrmCardReader m_drm;
    DrmClientWalk m_clients;
    NvmlReader m_nvml;
    std::vector<DrmCard> m_cards;
};

} // namespace velto
