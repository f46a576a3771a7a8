#pragma once

#include "DiskCore/DiskSnapshot.h"
#include "DiskCore/DiskSpaceRules.h"
#include "DiskCore/RemoteSpaceProbe.h"

#include <GaugeKit/ProcFileReader.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <chrono>
#include <string>

namespace velto {

/// Where the disk gauge reads, and how it asks a file system for its figures.
struct DiskInputs {
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string diskStatsPath = "/proc/diskstats";
    DiskSpaceRules::StatFs statFs = DiskSpaceRules::statFileSystem;
    /// How often network and FUSE mounts are asked, and how long they may take.
    RemoteSpaceProbe::Timing remoteTiming{};
};

/// Reads the file systems to show, their space and the whole disks' transfer on a
/// main-loop timer and publishes them as latest(). Shared by the disk widget and its
/// views.
///
/// Network and FUSE mounts are asked for their figures only off the main thread, by a
/// RemoteSpaceProbe: statvfs of a dead server's share blocks for minutes. They show from
/// the tick after their first answer, and as not responding once an asking is late past
/// its deadline. start() takes a reading at once, with rates of 0 until a second one
/// gives an interval. Every tick publishes, also
/// when a file could not be read (then without what it gives).
class DiskMetricsSource : public SampledMetricsSource<DiskSnapshot> {
    Q_OBJECT
public:
    explicit DiskMetricsSource(DiskInputs inputs = {});
    ~DiskMetricsSource() override;

private:
    using Clock = std::chrono::steady_clock;

    void sample() override;
    /// A pause is no interval to measure rates over: the next run starts afresh.
    void runEnded() override;
    const std::vector<Mount>& fileSystemsToShow();

    DiskSpaceRules::StatFs m_statFs;
    RemoteSpaceProbe m_remote;
    ProcFileReader m_mountInfo;
    ProcFileReader m_diskStats;
    // The last mountinfo text and what it gave: mounts change seldom, and a machine with
    // containers lists thousands of them.
    std::string m_mountInfoText;
    std::vector<Mount> m_shown;
    std::vector<Mount> m_shownRemote;
    std::vector<DiskCounters> m_previous;
    Clock::time_point m_previousTime{};
    bool m_havePrevious = false;
};

} // namespace velto
