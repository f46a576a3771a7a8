#pragma once

#include "RAMCore/RAMSnapshot.h"

#include <GaugeKit/ProcText.h>
#include <GaugeKit/SampledMetricsSource.h>
#include <cstdint>
#include <functional>
#include <string>

namespace velto {

/// Reads the kernel's memory figures on a main-loop timer and publishes them as
/// latest(). Shared by the RAM widget and its views.
///
/// Every reading stands on its own: start() takes one at once, so latest() is there as
/// soon as start() returns unless /proc/meminfo cannot be read. stop() keeps latest().
class RAMMetricsSource : public SampledMetricsSource<RAMSnapshot> {
    Q_OBJECT
public:
    /// Returns the text of one /proc/meminfo reading, or nothing when it cannot be read.
    using TextReader = ProcText::Reader;
    /// Returns the page size in bytes, 0 when it is unknown.
    using PageSizeReader = std::function<std::uint64_t()>;

    /// The kernel's page size, 0 when sysconf() does not know it.
    static std::uint64_t systemPageSize();

    /// Reads @p meminfoPath, /proc/meminfo unless a test gives another file.
    explicit RAMMetricsSource(std::string meminfoPath = "/proc/meminfo");
    /// Takes each reading's text from @p reader and the page size from @p pageSize.
    explicit RAMMetricsSource(TextReader reader, PageSizeReader pageSize = systemPageSize);
    ~RAMMetricsSource() override;

private:
    /// A reading that cannot be read or understood leaves latest() as it was.
    void sample() override;

    ProcText m_text;
    PageSizeReader m_pageSize;
};

} // namespace velto
