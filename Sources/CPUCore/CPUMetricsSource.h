#pragma once

#include "CPUCore/CPUReading.h"
#include "CPUCore/CPUSnapshot.h"
#include "GaugeKit/ProcFileReader.h"
#include "GaugeKit/RootFolder.h"

#include <VeltoPluginKit/SampledMetricsSource.h>
#include <string>
#include <string_view>

namespace velto {

/// Samples the processors' tick counters on a main-loop timer and publishes the busy
/// fractions of the last interval as latest(). Shared by the CPU widget and its views.
///
/// The first successful reading of a run is only a baseline, so latest() changes from
/// the second one on; stop() and a restart forget the baseline but keep latest().
class CPUMetricsSource : public SampledMetricsSource<CPUSnapshot> {
    Q_OBJECT
public:
    /// Reads proc/stat under @p rootFolder.
    explicit CPUMetricsSource(std::string_view rootFolder = kSystemRootFolder);
    ~CPUMetricsSource() override;

    /// The folder the source reads under, where the views find the processes too.
    const std::string& rootFolder() const { return m_rootFolder; }

private:
    void sample() override;
    void runEnded() override;

    std::string m_rootFolder;
    ProcFileReader m_stat;
    // Two readings whose storage is swapped rather than reallocated on every tick.
    CPUReading m_previous;
    CPUReading m_current;
    bool m_hasBaseline = false;
};

} // namespace velto
