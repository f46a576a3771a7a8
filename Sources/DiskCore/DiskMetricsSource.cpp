#include "DiskCore/DiskMetricsSource.h"

#include "DiskCore/DiskCalculator.h"
#include "DiskCore/DiskStatsRules.h"
#include "DiskCore/MountInfoRules.h"

namespace velto {

DiskMetricsSource::DiskMetricsSource(DiskInputs inputs)
    : SampledMetricsSource(FirstReading::AtStart), m_statFs(std::move(inputs.statFs)),
      m_mountInfo(std::move(inputs.mountInfoPath)), m_diskStats(std::move(inputs.diskStatsPath)) {}

DiskMetricsSource::~DiskMetricsSource() = default;

const std::vector<Mount>& DiskMetricsSource::fileSystemsToShow() {
    const std::optional<std::string_view> text = m_mountInfo.read();
    if (!text) {
        m_mountInfoText.clear();
        m_shown.clear();
    } else if (*text != m_mountInfoText) {
        m_mountInfoText.assign(*text);
        m_shown = MountInfoRules::fileSystemsToShow(MountInfoRules::parse(*text));
    }
    return m_shown;
}

void DiskMetricsSource::sample() {
    DiskSnapshot snapshot;
    snapshot.fileSystems = DiskSpaceRules::measure(fileSystemsToShow(), m_statFs);
    snapshot.fullest = DiskSpaceRules::fullest(snapshot.fileSystems);

    const Clock::time_point now = Clock::now();
    std::vector<DiskCounters> disks;
    if (const std::optional<std::string_view> text = m_diskStats.read()) {
        disks = DiskStatsRules::wholeDisks(DiskStatsRules::parse(*text));
    }
    const double seconds =
        m_havePrevious ? std::chrono::duration<double>(now - m_previousTime).count() : 0.0;
    snapshot.disks = DiskCalculator::rates(m_havePrevious ? m_previous : disks, disks, seconds);
    snapshot.total = DiskCalculator::total(snapshot.disks);
    m_previous = std::move(disks);
    m_previousTime = now;
    m_havePrevious = true;
    publish(std::move(snapshot));
}

void DiskMetricsSource::runEnded() {
    m_havePrevious = false;
    m_previous.clear();
}

} // namespace velto
