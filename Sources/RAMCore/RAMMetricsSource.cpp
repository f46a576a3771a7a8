#include "RAMCore/RAMMetricsSource.h"

#include "RAMCore/MemInfoParser.h"
#include "RAMCore/RAMCalculator.h"

#include <unistd.h>
#include <utility>

namespace velto {

std::uint64_t RAMMetricsSource::systemPageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

RAMMetricsSource::RAMMetricsSource(std::string meminfoPath)
    : SampledMetricsSource(FirstReading::AtStart), m_text(std::move(meminfoPath)),
      m_pageSize(systemPageSize) {}

RAMMetricsSource::RAMMetricsSource(TextReader reader, PageSizeReader pageSize)
    : SampledMetricsSource(FirstReading::AtStart), m_text(std::move(reader)),
      m_pageSize(std::move(pageSize)) {}

RAMMetricsSource::~RAMMetricsSource() = default;

void RAMMetricsSource::sample() {
    const std::optional<std::string_view> text = m_text.read();
    if (!text) {
        return;
    }
    const std::optional<MemInfo> info = MemInfoParser::parse(*text);
    if (!info) {
        return;
    }
    // An unknown page size gives zero page figures beside the true total.
    const std::uint64_t pageSize = m_pageSize ? m_pageSize() : 0;
    const RAMSnapshot snapshot = RAMCalculator::snapshot(
        MemInfoParser::pageCounts(*info, pageSize), pageSize, MemInfoParser::totalBytes(*info));
    publish(snapshot);
}

} // namespace velto
