/*
 * Reads proc/stat on each tick and publishes the usage over the interval between the previous and
 * current readings; the first good reading of each run only becomes the baseline.
 */
#include "CPUCore/CPUMetricsSource.h"

#include "CPUCore/CPUCalculator.h"
#include "CPUCore/ProcStatParser.h"

#include <utility>

namespace velto {

CPUMetricsSource::CPUMetricsSource(std::string_view rootFolder)
    : SampledMetricsSource(FirstReading::OneIntervalLater), m_rootFolder(rootFolder),
      m_stat(underRootFolder(rootFolder, "proc/stat")) {}

CPUMetricsSource::~CPUMetricsSource() = default;

void CPUMetricsSource::runEnded() {
    // The next run's first reading is then a new baseline, not a difference across the pause.
    m_hasBaseline = false;
}

void CPUMetricsSource::sample() {
    const std::optional<std::string_view> text = m_stat.read();
    // A failed or malformed reading skips the tick; the baseline stays for the next one.
    if (!text || !ProcStatParser::parse(*text, m_current)) {
        return;
    }
    if (m_hasBaseline) {
        // When processors appear or vanish between ticks, baselineFor matches the earlier loads to
        // the current processor list.
        CPUSnapshot snapshot =
            m_previous.processorNumbers == m_current.processorNumbers
                ? CPUCalculator::usage(m_previous.loads, m_current.loads)
                : CPUCalculator::usage(CPUCalculator::baselineFor(m_previous, m_current),
                                       m_current.loads);
        publish(std::move(snapshot));
    }
    // The swap makes this reading the next baseline; the old one's storage is reused by the next
    // parse.
    std::swap(m_previous, m_current);
    m_hasBaseline = true;
}

} // namespace velto
