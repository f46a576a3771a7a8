/*
 * Walks <root>/proc and fills ProcessSample slots kept from walk to walk. readProcess reads each
 * process's files through read(), which fills one shared buffer, so each view it returns lasts
 * only until the next read. When GPU clients are asked for, readGpuClients lists the DRM
 * descriptors and parses their fdinfo. holdLargest then raises each client to what the last walk
 * held for its key. walk ends by merging the clients it saw into m_heldClients for the next walk.
 */
#include "ProcessCore/ProcessTable.h"

#include "GaugeKit/RootFolder.h"
#include "ProcessCore/DrmDescriptors.h"
#include "ProcessCore/DrmFdinfoParser.h"
#include "ProcessCore/ProcessStatParser.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velto {
namespace {

// A pid in /proc, or a descriptor number in /proc/<pid>/fd.
bool isNumber(const char* name) {
    // An empty name is not a number; "." and ".." fail on their first character.
    if (*name == '\0') {
        return false;
    }
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') {
            return false;
        }
    }
    return true;
}

// /proc files stop far below this; anything longer is not one.
constexpr std::size_t kMaxLength = std::size_t{1} << 20;

} // namespace

ProcessTable::ProcessTable(std::string rootFolder)
    : m_procFolder(underRootFolder(rootFolder, "proc")), m_buffer(4096),
      m_pageSize(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))) {
    m_path.reserve(64);
}

std::optional<std::string_view> ProcessTable::read(int procFolder, std::string_view pid,
                                                   std::string_view file) {
    m_path.assign(pid);
    m_path += '/';
    m_path += file;
    const int fd = ::openat(procFolder, m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ++m_filesOpened;
    if (fd < 0) {
        return std::nullopt;
    }
    std::size_t length = 0;
    bool ok = true;
    for (;;) {
        // A full buffer cannot tell a file that ends there from one that goes on, so it doubles. A
        // 10000-byte file grows it from 4096 to 16384 in two doublings; at 1 MiB full the file is
        // given up.
        if (length == m_buffer.size()) {
            if (m_buffer.size() >= kMaxLength) {
                ok = false;
                break;
            }
            m_buffer.resize(m_buffer.size() * 2);
        }
        const ssize_t got = ::read(fd, m_buffer.data() + length, m_buffer.size() - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // ESRCH: the process ended after the open.
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return std::string_view(m_buffer.data(), length);
}

// Fails for a zombie, a kernel thread or any unreadable file; the slot may be half written then,
// and walk reuses it.
bool ProcessTable::readProcess(int procFolder, std::string_view pid, ProcessSample& sample) {
    namespace parser = ProcessStatParser;
    const std::optional<std::string_view> statText = read(procFolder, pid, "stat");
    if (!statText) {
        return false;
    }
    const std::optional<parser::ProcessStat> stat = parser::parseStat(*statText);
    // A zombie has freed its memory and runs no more; only its exit status is left.
    if (!stat || stat->state == 'Z' || stat->state == 'X' || parser::isKernelThread(*stat)) {
        return false;
    }
    sample.pid = stat->pid;
    sample.startTime = stat->startTime;
    // User and system time only; the children's times in the stat are skipped.
    sample.cpuTicks = stat->userTicks + stat->systemTicks;
    // The name is copied now: the buffer is reused for the files below.
    sample.name.assign(stat->name);

    const std::optional<std::string_view> statm = read(procFolder, pid, "statm");
    const std::optional<std::uint64_t> resident =
        statm ? parser::parseResidentBytes(*statm, m_pageSize) : std::nullopt;
    if (!resident) {
        return false;
    }
    sample.residentBytes = *resident;

    const std::optional<std::string_view> status = read(procFolder, pid, "status");
    const std::optional<uid_t> uid = status ? parser::parseRealUid(*status) : std::nullopt;
    if (!uid) {
        return false;
    }
    sample.uid = *uid;

    if (parser::mayBeCut(sample.name)) {
        if (const std::optional<std::string_view> commandLine = read(procFolder, pid, "cmdline")) {
            const std::string_view name = parser::displayName(sample.name, *commandLine);
            // Equal sizes mean displayName gave comm back. Otherwise its view into the buffer is
            // copied before any other read.
            if (name.size() != sample.name.size()) {
                sample.name.assign(name);
            }
        }
    }
    return true;
}

void ProcessTable::readGpuClients(int procFolder, std::string_view pid, ProcessSample& sample) {
    sample.gpuClients.clear();
    m_descriptors.clear();
    // Counts the descriptor listing as one file.
    ++m_filesOpened;
    sample.gpuClientsRead =
        DrmDescriptors::list(procFolder, pid, m_descriptors) == DrmDescriptors::Listing::Listed;
    // Anything other than Listed leaves gpuClients empty and gpuClientsRead false.
    if (!sample.gpuClientsRead) {
        return;
    }
    for (const int descriptor : m_descriptors) {
        m_fdinfoName.assign("fdinfo/");
        m_fdinfoName += std::to_string(descriptor);
        // The descriptor may have been closed, or reused for something else, since.
        const std::optional<std::string_view> fdinfo = read(procFolder, pid, m_fdinfoName);
        std::optional<DrmClient> client = fdinfo ? DrmFdinfoParser::parse(*fdinfo) : std::nullopt;
        if (!client) {
            continue;
        }
        // Several descriptors may lead to one client; the first parsed copy of each key is kept.
        const bool known =
            std::any_of(sample.gpuClients.begin(), sample.gpuClients.end(),
                        [&](const DrmClient& other) { return other.key == client->key; });
        if (!known) {
            sample.gpuClients.push_back(std::move(*client));
        }
    }
    holdLargest(sample.gpuClients);
}

// m_heldClients is sorted by key as the last walk left it, which lower_bound needs. Each client is
// held at the largest that walk saw for its key, then copied into m_seenClients with those
// counters.
void ProcessTable::holdLargest(std::vector<DrmClient>& clients) {
    for (DrmClient& client : clients) {
        const auto held = std::lower_bound(
            m_heldClients.begin(), m_heldClients.end(), client.key,
            [](const DrmClient& a, const DrmClientKey& key) { return a.key < key; });
        if (held != m_heldClients.end() && held->key == client.key) {
            DrmFdinfoParser::holdLargest(*held, client);
        }
        m_seenClients.push_back(client);
    }
}

const std::vector<ProcessSample>& ProcessTable::walk(GpuClients gpu) {
    m_walkTime = std::chrono::steady_clock::now();
    m_count = 0;
    // A GpuClients::Skip walk sees no clients, so it empties m_heldClients, and the next Read walk
    // holds nothing from before.
    m_seenClients.clear();
    DIR* folder = ::opendir(m_procFolder.c_str());
    // Returns before the merge below, so m_heldClients stays as it was.
    if (folder == nullptr) {
        m_samples.resize(0);
        return m_samples;
    }
    const int procFolder = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!isNumber(entry->d_name)) {
            continue;
        }
        // A slot is added only when every existing one is filled; m_count counts the filled ones.
        if (m_count == m_samples.size()) {
            m_samples.emplace_back();
        }
        ProcessSample& sample = m_samples[m_count];
        // On failure m_count does not move, so the next entry overwrites this slot.
        if (readProcess(procFolder, entry->d_name, sample)) {
            if (gpu == GpuClients::Read) {
                readGpuClients(procFolder, entry->d_name, sample);
            } else {
                // Cleared so a reused slot keeps no clients from an earlier walk.
                sample.gpuClients.clear();
                sample.gpuClientsRead = false;
            }
            ++m_count;
        }
    }
    ::closedir(folder);
    // A client shared by processes after a fork is held at the largest any of them showed.
    std::stable_sort(m_seenClients.begin(), m_seenClients.end(),
                     [](const DrmClient& a, const DrmClient& b) { return a.key < b.key; });
    // After the sort, equal keys sit together and each run folds into its first entry. Keys A, A,
    // B leave A held at the larger of its two and then B, sorted by key for holdLargest in the
    // next walk.
    m_heldClients.clear();
    for (DrmClient& client : m_seenClients) {
        if (!m_heldClients.empty() && m_heldClients.back().key == client.key) {
            DrmFdinfoParser::holdLargest(client, m_heldClients.back());
        } else {
            m_heldClients.push_back(std::move(client));
        }
    }
    // Shrinking keeps the capacity, and the names' storage in the entries kept.
    m_samples.resize(m_count);
    return m_samples;
}

} // namespace velto
