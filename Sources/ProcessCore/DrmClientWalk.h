#pragma once

#include "ProcessCore/DrmClient.h"

#include <GaugeKit/ProcFileReader.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velto {

/// Reads the usage figures of every DRM client on the machine that velto may see, for a
/// gauge that adds them up per device.
///
/// Finding the clients costs a look at every descriptor of every process, so it is done
/// only on the first reading and then once every kRescanPeriod: the descriptors found
/// open on a DRM device are remembered, and the readings in between read only their
/// fdinfo files (kept open where they are on the proc file system, so that each is only
/// read again). A descriptor whose fdinfo no longer names a DRM client (closed, or its
/// process ended) is forgotten at once.
class DrmClientWalk {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds kRescanPeriod{10};

    struct Reading {
        /// Each client once, however many descriptors and processes share it, ordered by
        /// key; counters held at the largest value any reading showed (DrmFdinfoParser::
        /// holdLargest), so they never go back between two readings.
        std::vector<DrmClient> clients;
        /// When the fdinfo files were read, after any rescan.
        std::chrono::steady_clock::time_point time{};
        /// Whether the last scan met processes whose descriptors it was not allowed to
        /// look at (other users' processes, to anyone but root): their clients are missing.
        bool someProcessesUnread = false;
        /// False for a reading not taken: previous() before the second read(), and any
        /// reading while the proc folder cannot be listed, which says nothing of the clients.
        bool taken = false;
    };

    /// Reads under <@p rootFolder>/proc; @p now is the steady clock unless a test gives its own.
    explicit DrmClientWalk(std::string_view rootFolder, Clock now = {});
    ~DrmClientWalk();
    DrmClientWalk(const DrmClientWalk&) = delete;
    DrmClientWalk& operator=(const DrmClientWalk&) = delete;

    /// Takes a reading; the one before it becomes previous(). Valid until the next call.
    const Reading& read();
    /// The reading before the last one; not taken before the second.
    const Reading& previous() const { return m_previous; }
    /// Forgets every descriptor, reading and held counter: the next read() starts afresh.
    void reset();

    /// Descriptors remembered as DRM clients, and whole scans done so far: for tests.
    std::size_t descriptorCount() const { return m_descriptors.size(); }
    std::size_t scanCount() const { return m_scans; }

private:
    struct Descriptor {
        pid_t pid = 0;
        int fd = 0;
        ProcFileReader fdinfo;
    };

    void rescan();

    std::string m_procFolder;
    Clock m_now;
    std::vector<Descriptor> m_descriptors;
    std::vector<int> m_found;
    bool m_scanned = false;
    std::chrono::steady_clock::time_point m_lastScan{};
    bool m_procListed = false;
    bool m_someUnread = false;
    std::size_t m_scans = 0;
    Reading m_reading;
    Reading m_previous;
};

} // namespace velto
