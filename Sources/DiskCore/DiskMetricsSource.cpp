/*
 * Each tick of sample() reads mountinfo, measures local mounts with statvfs at once and remote
 * ones from the probe's last answers, then turns diskstats into per-disk rates against the
 * previous tick's counters. Those counters and their time carry over between ticks; runEnded()
 * drops them, so the first tick after start or a pause reports rates of 0.
 */
#include "DiskCore/DiskMetricsSource.h"

#include "DiskCore/DiskCalculator.h"
#include "DiskCore/DiskStatsRules.h"
#include "DiskCore/MountInfoRules.h"

#include <algorithm>
#include <iterator>

namespace velto {

DiskMetricsSource::DiskMetricsSource(DiskInputs inputs)
    : SampledMetricsSource(FirstReading::AtStart), m_statFs(inputs.statFs),
      m_remote(std::move(inputs.statFs), inputs.remoteTiming),
      m_mountInfo(std::move(inputs.mountInfoPath)), m_diskStats(std::move(inputs.diskStatsPath)) {}

DiskMetricsSource::~DiskMetricsSource() = default;

const std::vector<Mount>& DiskMetricsSource::fileSystemsToShow() {
    // An unreadable file empties the cache, so the next readable text is parsed even if it equals
    // the last one.
    const std::optional<std::string_view> text = m_mountInfo.read();
    if (!text) {
        m_mountInfoText.clear();
        m_shown.clear();
        m_shownRemote.clear();
    } else if (*text != m_mountInfoText) {
        m_mountInfoText.assign(*text);
        m_shown = MountInfoRules::fileSystemsToShow(MountInfoRules::parse(*text));
        m_shownRemote.clear();
        std::copy_if(m_shown.begin(), m_shown.end(), std::back_inserter(m_shownRemote),
                     [](const Mount& mount) { return mount.kind != MountKind::Local; });
    }
    return m_shown;
}

void DiskMetricsSource::sample() {
    DiskSnapshot snapshot;
    const Clock::time_point now = Clock::now();
    const std::vector<Mount>& shown = fileSystemsToShow();
    // The outcome holds only what earlier askings brought; askings this poll starts are seen on a
    // later tick.
    RemoteSpaceProbe::Outcome remote = m_remote.poll(m_shownRemote, now);
    // Local mounts are asked here; remote ones only answer what their probe last heard.
    const auto figuresOf = [&](const Mount& mount) -> std::optional<FileSystemBlocks> {
        if (mount.kind == MountKind::Local) {
            return m_statFs(mount.mountPoint);
        }
        const auto found =
            std::find_if(remote.figures.begin(), remote.figures.end(),
                         [&](const auto& entry) { return entry.first == mount.mountPoint; });
        return found != remote.figures.end() ? std::optional(found->second) : std::nullopt;
    };
    snapshot.fileSystems = DiskSpaceRules::measure(shown, figuresOf);
    snapshot.notResponding = std::move(remote.notResponding);
    snapshot.fullest = DiskSpaceRules::fullest(snapshot.fileSystems);

    std::vector<DiskCounters> disks;
    if (const std::optional<std::string_view> text = m_diskStats.read()) {
        disks = DiskStatsRules::wholeDisks(DiskStatsRules::parse(*text));
    }
    const double seconds =
        m_havePrevious ? std::chrono::duration<double>(now - m_previousTime).count() : 0.0;
    // On a run's first tick the new counters serve as their own previous ones and seconds is 0, so
    // every rate is 0.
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
