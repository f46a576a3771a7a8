#include "GPUCore/DrmCardReader.h"

#include "GPUCore/DrmStatistics.h"
#include "GPUCore/GPUCalculator.h"

#include <GaugeKit/RootFolder.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace velto {
namespace {

// The file holds a percentage and a newline; anything longer is not a reading.
std::optional<std::string_view> readSmallFile(int folder, const char* path, char (&buffer)[32]) {
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::size_t length = 0;
    bool failed = false;
    while (length < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + length, sizeof buffer - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed || length == sizeof buffer) {
        return std::nullopt;
    }
    return std::string_view(buffer, length);
}

// The last part of the link @p path under @p folder ("amdgpu" for card0/device/driver,
// "0000:03:00.0" for card0/device); empty when it cannot be read.
std::string linkName(int folder, const char* path) {
    char target[256];
    const ssize_t length = ::readlinkat(folder, path, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return {};
    }
    const std::string_view link(target, static_cast<std::size_t>(length));
    return std::string(link.substr(link.rfind('/') + 1));
}

std::optional<std::uint64_t> byteCount(int folder, const char* path) {
    char text[32];
    const std::optional<std::string_view> content = readSmallFile(folder, path, text);
    return content ? DrmStatistics::count(*content) : std::nullopt;
}

} // namespace

DrmCardReader::DrmCardReader(std::string_view rootFolder, Clock now)
    : m_drmFolder(underRootFolder(rootFolder, "sys/class/drm")), m_now(std::move(now)) {
    if (!m_now) {
        m_now = [] { return std::chrono::steady_clock::now(); };
    }
}

DIR* DrmCardReader::folder() {
    if (m_folder) {
        ::rewinddir(m_folder.get());
        return m_folder.get();
    }
    const auto now = m_now();
    if (m_missingSince && now - *m_missingSince < kMissingFolderRetry) {
        return nullptr;
    }
    m_folder.reset(::opendir(m_drmFolder.c_str()));
    if (!m_folder) {
        m_missingSince = now;
        return nullptr;
    }
    m_missingSince.reset();
    return m_folder.get();
}

void DrmCardReader::read(std::vector<DrmCard>& into) {
    DIR* const drm = folder();
    if (!drm) {
        return;
    }
    m_cards.clear();
    while (const dirent* entry = ::readdir(drm)) {
        if (const std::optional<unsigned> number = DrmStatistics::cardNumber(entry->d_name)) {
            m_cards.push_back(*number);
        }
    }
    // A folder without cards may be one that went away with its driver: the next
    // walk opens it again rather than listing a dead folder for good.
    if (m_cards.empty()) {
        m_folder.reset();
        return;
    }
    // The folder lists entries in no particular order; card numbers give a fixed one.
    std::sort(m_cards.begin(), m_cards.end());

    const int drmFolder = ::dirfd(drm);
    char path[64];
    char text[32];
    for (const unsigned number : m_cards) {
        DrmCard card;
        std::snprintf(path, sizeof path, "card%u/device/gpu_busy_percent", number);
        if (const std::optional<std::string_view> content = readSmallFile(drmFolder, path, text)) {
            card.busy = GPUCalculator::utilization(DrmStatistics::fromBusyPercent(*content));
        }
        std::snprintf(path, sizeof path, "card%u/device/driver", number);
        card.driver = linkName(drmFolder, path);
        const bool byClients = !card.busy && DrmStatistics::printsEngineUsage(card.driver);
        // A card with neither a counter nor clients that tell their engine time (a virtual
        // GPU, a display-only device) has nothing to show.
        if (!card.busy && !byClients) {
            continue;
        }
        card.name =
            card.driver.empty()
                ? QStringLiteral("card%1").arg(number)
                : QString::fromUtf8(card.driver.data(), static_cast<qsizetype>(card.driver.size()));
        if (byClients) {
            std::snprintf(path, sizeof path, "card%u/device", number);
            card.pciAddress = linkName(drmFolder, path);
        }
        // Only amdgpu tells its video memory in these files.
        if (card.driver == "amdgpu") {
            std::snprintf(path, sizeof path, "card%u/device/mem_info_vram_used", number);
            card.memoryUsedBytes = byteCount(drmFolder, path);
            std::snprintf(path, sizeof path, "card%u/device/mem_info_vram_total", number);
            card.memoryTotalBytes =
                card.memoryUsedBytes ? byteCount(drmFolder, path) : std::nullopt;
        }
        into.push_back(std::move(card));
    }
}

} // namespace velto
