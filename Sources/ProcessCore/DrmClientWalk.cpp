/*
 * Keeps a list of DRM descriptors sorted by pid and fd, rebuilt by rescan() whenever read() finds
 * the last scan at least kRescanPeriod old. Each read() moves the current reading into previous
 * and reads every remembered fdinfo. Descriptors that stop parsing are dropped, and clients
 * sharing a key are merged into one. Counters are then held against the previous reading. Both
 * readings keep their clients sorted by key, which the merge and the lookup into m_previous rely
 * on.
 */
#include "ProcessCore/DrmClientWalk.h"

#include "GaugeKit/RootFolder.h"
#include "ProcessCore/DrmDescriptors.h"
#include "ProcessCore/DrmFdinfoParser.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <utility>

namespace velto {
namespace {

// Compares the DrmClientKey only (device, then id), so every copy of one client sorts next to the
// others for the merge in read().
bool keyLess(const DrmClient& a, const DrmClient& b) {
    return a.key < b.key;
}

} // namespace

DrmClientWalk::DrmClientWalk(std::string_view rootFolder, Clock now)
    : m_procFolder(underRootFolder(rootFolder, "proc")), m_now(std::move(now)) {
    // An empty Clock, which is the default argument, falls back to the steady clock, so m_now can
    // always be called.
    if (!m_now) {
        m_now = [] { return std::chrono::steady_clock::now(); };
    }
}

DrmClientWalk::~DrmClientWalk() = default;

// Clearing m_scanned makes the next read() rescan whatever the time. Clearing m_previous means
// that reading holds no counters back and previous() reads as not taken. m_scans is not reset.
void DrmClientWalk::reset() {
    m_descriptors.clear();
    m_scanned = false;
    m_procListed = false;
    m_someUnread = false;
    m_reading = {};
    m_previous = {};
}

void DrmClientWalk::rescan() {
    // Counted before the folder is opened, so a listing that fails still counts as a scan.
    ++m_scans;
    DIR* folder = ::opendir(m_procFolder.c_str());
    m_procListed = folder != nullptr;
    // Without a proc listing every remembered descriptor is dropped, so read() finds no clients
    // and its reading is marked not taken.
    if (folder == nullptr) {
        m_descriptors.clear();
        m_someUnread = false;
        return;
    }
    // Put in pid order, so that those already known keep their open fdinfo files.
    std::vector<std::pair<pid_t, int>> found;
    bool someUnread = false;
    const int procFolder = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        pid_t pid = 0;
        const std::string_view name(entry->d_name);
        // Only names that are entirely a positive number are process folders; "self" fails
        // from_chars, and a name with characters after its digits leaves stop short of the end.
        const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc{} || stop != name.data() + name.size() || pid <= 0) {
            continue;
        }
        // m_found is reused for each process to keep its capacity; list() only appends, so it is
        // cleared before each pid.
        m_found.clear();
        const DrmDescriptors::Listing listing = DrmDescriptors::list(procFolder, name, m_found);
        // A process that is Gone only ended during the scan, so it does not mark the reading as
        // incomplete.
        someUnread = someUnread || listing == DrmDescriptors::Listing::NotAllowed;
        for (const int fd : m_found) {
            found.emplace_back(pid, fd);
        }
    }
    ::closedir(folder);
    // Sorting the (pid, fd) pairs gives the same order m_descriptors is kept in, which the
    // lower_bound below needs.
    std::sort(found.begin(), found.end());
    std::vector<Descriptor> descriptors;
    descriptors.reserve(found.size());
    for (const auto& [pid, fd] : found) {
        const auto known =
            std::lower_bound(m_descriptors.begin(), m_descriptors.end(), std::pair(pid, fd),
                             [](const Descriptor& a, const std::pair<pid_t, int>& b) {
                                 return std::pair(a.pid, a.fd) < b;
                             });
        // A pair already known moves its reader, and the file it holds open, into the new list;
        // descriptors no longer found are destroyed with the old vector.
        if (known != m_descriptors.end() && known->pid == pid && known->fd == fd) {
            descriptors.push_back(std::move(*known));
        } else {
            // E.g. pid 1234 and fd 7 give "<proc folder>/1234/fdinfo/7".
            descriptors.push_back({pid, fd,
                                   ProcFileReader(m_procFolder + '/' + std::to_string(pid) +
                                                  "/fdinfo/" + std::to_string(fd))});
        }
    }
    m_descriptors = std::move(descriptors);
    m_someUnread = someUnread;
}

const DrmClientWalk::Reading& DrmClientWalk::read() {
    const auto start = m_now();
    // The first read always scans; after that, with a 10 s period and the last scan at 0 s, reads
    // at 4 s and 9 s reuse the list, and a read at 10 s or later rescans.
    if (!m_scanned || start - m_lastScan >= kRescanPeriod) {
        rescan();
        m_scanned = true;
        m_lastScan = start;
    }
    // The swap makes the last reading previous() and reuses the older one's vector for this
    // reading, which is cleared just below.
    std::swap(m_previous, m_reading);
    m_reading.clients.clear();
    // Read again after any rescan, so the time marks when the fdinfo files were read, not when the
    // scan started.
    m_reading.time = m_now();
    m_reading.taken = m_procListed;
    m_reading.someProcessesUnread = m_someUnread;

    // A descriptor that no longer holds a client (closed, reused for a file, or its
    // process gone) is dropped; the next scan finds it again if it comes back.
    std::erase_if(m_descriptors, [this](Descriptor& descriptor) {
        // A read that fails and a text without a driver or client id both mean the descriptor no
        // longer holds a client, and it is erased.
        const std::optional<std::string_view> text = descriptor.fdinfo.read();
        std::optional<DrmClient> client = text ? DrmFdinfoParser::parse(*text) : std::nullopt;
        if (!client) {
            return true;
        }
        m_reading.clients.push_back(std::move(*client));
        return false;
    });

    // One client on several descriptors, or shared by processes after a fork, is counted
    // once, at the largest figures any of them showed.
    std::vector<DrmClient>& clients = m_reading.clients;
    // Stable, so among equal keys the copy from the lowest (pid, fd) comes first and is the one
    // kept, with its driver, engines and memory.
    std::stable_sort(clients.begin(), clients.end(), keyLess);
    std::size_t kept = 0;
    // Unique in place: kept indexes the last distinct client. Each duplicate's counters are folded
    // into it, and each new key moves down to kept + 1. E.g. keys A, A, B: next 1 folds into 0,
    // next 2 moves B to 1, and the list is cut to 2.
    for (std::size_t next = 1; next < clients.size(); ++next) {
        if (clients[kept].key == clients[next].key) {
            DrmFdinfoParser::holdLargest(clients[next], clients[kept]);
        } else if (++kept != next) {
            clients[kept] = std::move(clients[next]);
        }
    }
    // The min leaves an empty list empty, where kept + 1 would be 1.
    clients.resize(std::min(clients.size(), kept + 1));

    // Counters that fell since the last reading stay where they were until they catch up.
    for (DrmClient& client : clients) {
        // m_previous.clients came out of its own read() sorted by key, so it can be searched with
        // keyLess.
        const auto held =
            std::lower_bound(m_previous.clients.begin(), m_previous.clients.end(), client, keyLess);
        if (held != m_previous.clients.end() && held->key == client.key) {
            // The previous reading was held the same way, so no counter falls between two
            // readings, and the growth that DrmEngineLoad subtracts is never negative.
            DrmFdinfoParser::holdLargest(*held, client);
        }
    }
    return m_reading;
}

} // namespace velto
