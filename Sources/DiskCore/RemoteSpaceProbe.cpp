/*
 * Keeps a record per remote mount point in a mutex-guarded map shared with detached threads. poll
 * reads each record's verdict, drops records of unshown mounts that have no asking in flight, and
 * starts a thread for each due mount. The thread runs statvfs outside the lock and writes its
 * answer under it. Each thread holds the map through a shared pointer, so a thread stuck on a dead
 * server can finish after the probe is gone.
 */
#include "DiskCore/RemoteSpaceProbe.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace velto {
namespace RemoteProbeRules {

bool due(const Probe& probe, Clock::time_point now, Clock::duration refresh) {
    // A mount with an asking in flight is never asked twice. Otherwise it is due when it was never
    // answered or its answer is at least refresh old.
    if (probe.askedAt) {
        return false;
    }
    return !probe.answeredAt || now - *probe.answeredAt >= refresh;
}

Verdict verdict(const Probe& probe, Clock::time_point now, Clock::duration deadline) {
    // Lateness is checked before any earlier answer, so an old figure is not shown while an asking
    // runs past the deadline.
    if (probe.askedAt && now - *probe.askedAt > deadline) {
        return Verdict::NotResponding;
    }
    if (!probe.answeredAt) {
        return Verdict::Waiting;
    }
    return probe.figures ? Verdict::Measured : Verdict::Failed;
}

} // namespace RemoteProbeRules

struct RemoteSpaceProbe::Shared {
    std::mutex mutex;
    std::map<std::string, RemoteProbeRules::Probe> probes;
};

RemoteSpaceProbe::RemoteSpaceProbe(DiskSpaceRules::StatFs statFs, Timing timing)
    : m_statFs(std::move(statFs)), m_timing(timing), m_shared(std::make_shared<Shared>()) {}

RemoteSpaceProbe::~RemoteSpaceProbe() = default;

RemoteSpaceProbe::Outcome RemoteSpaceProbe::poll(const std::vector<Mount>& mounts,
                                                 Clock::time_point now) {
    using namespace RemoteProbeRules;
    Outcome outcome;
    std::vector<std::string> toAsk;
    {
        const std::lock_guard lock(m_shared->mutex);
        // Records with an asking in flight are kept, so a mount shown again is not asked a second
        // time while the first asking still runs.
        std::erase_if(m_shared->probes, [&](const auto& entry) {
            return !entry.second.askedAt &&
                   std::none_of(mounts.begin(), mounts.end(), [&](const Mount& mount) {
                       return mount.mountPoint == entry.first;
                   });
        });
        for (const Mount& mount : mounts) {
            // For a new mount, operator[] creates an empty record, which reads Waiting and is due
            // at once.
            Probe& probe = m_shared->probes[mount.mountPoint];
            switch (verdict(probe, now, m_timing.deadline)) {
            case Verdict::Measured:
                outcome.figures.emplace_back(mount.mountPoint, *probe.figures);
                break;
            case Verdict::NotResponding:
                outcome.notResponding.push_back(mount);
                break;
            case Verdict::Waiting:
            case Verdict::Failed:
                break;
            }
            if (due(probe, now, m_timing.refresh)) {
                probe.askedAt = now;
                toAsk.push_back(mount.mountPoint);
            }
        }
    }
    for (std::string& point : toAsk) {
        try {
            // The thread copies the shared pointer and the lookup rather than using this, so it
            // never touches the probe itself.
            std::thread([shared = m_shared, statFs = m_statFs, point] {
                std::optional<FileSystemBlocks> figures = statFs(point);
                const std::lock_guard lock(shared->mutex);
                Probe& probe = shared->probes[point];
                probe.askedAt.reset();
                probe.answeredAt = Clock::now();
                probe.figures = figures;
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: asked again at the next tick.
            const std::lock_guard lock(m_shared->mutex);
            m_shared->probes[point].askedAt.reset();
        }
    }
    return outcome;
}

} // namespace velto
