#pragma once

#include "RAMCore/RAMSnapshot.h"

#include <GaugeKit/ProcFileReader.h>
#include <GaugeKit/RootFolder.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

/// Reads the kernel's memory figures on a main-loop timer and publishes them as
/// latest(). Shared by the RAM widget and its views.
///
/// Every reading stands on its own: start() takes one at once, so latest() is there as
/// soon as start() returns unless /proc/meminfo cannot be read. stop() keeps latest().
class RAMMetricsSource : public SampledMetricsSource<RAMSnapshot> {
    Q_OBJECT
public:
    /// Reads proc/meminfo under @p rootFolder, in pages of the kernel's page size.
    explicit RAMMetricsSource(std::string_view rootFolder = kSystemRootFolder);
    ~RAMMetricsSource() override;

    /// The folder the source reads under, where the views find the processes too.
    const std::string& rootFolder() const { return m_rootFolder; }

private:
    /// A reading that cannot be read or understood leaves latest() as it was.
    void sample() override;

    std::string m_rootFolder;
    ProcFileReader m_meminfo;
    // 0 when sysconf() does not know it: the page figures are 0 beside the true total.
    std::uint64_t m_pageSize;
};

} // namespace velto
