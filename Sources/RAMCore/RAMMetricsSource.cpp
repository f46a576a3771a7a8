/*
 * Samples /proc/meminfo under a root folder, turns it into page counts and then into a
 * RAMSnapshot, and publishes it.
 */
#include "RAMCore/RAMMetricsSource.h"

#include "RAMCore/MemInfoParser.h"
#include "RAMCore/RAMCalculator.h"

#include <unistd.h>

namespace velto {

namespace {

std::uint64_t systemPageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell, which becomes a page size of 0.
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

} // namespace

RAMMetricsSource::RAMMetricsSource(std::string_view rootFolder)
    : SampledMetricsSource(FirstReading::AtStart), m_rootFolder(rootFolder),
      m_meminfo(underRootFolder(rootFolder, "proc/meminfo")), m_pageSize(systemPageSize()) {}

RAMMetricsSource::~RAMMetricsSource() = default;

void RAMMetricsSource::sample() {
    const std::optional<std::string_view> text = m_meminfo.read();
    if (!text) {
        return;
    }
    const std::optional<MemInfo> info = MemInfoParser::parse(*text);
    if (!info) {
        return;
    }
    // Page counts are in pages of m_pageSize and the calculator scales them back by the same size;
    // the total comes in bytes straight from MemTotal.
    const RAMSnapshot snapshot = RAMCalculator::snapshot(
        MemInfoParser::pageCounts(*info, m_pageSize), m_pageSize, MemInfoParser::totalBytes(*info));
    publish(snapshot);
}

} // namespace velto
