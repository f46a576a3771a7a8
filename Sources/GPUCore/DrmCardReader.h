#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

/// One DRM card as a walk found it.
struct DrmCard {
    /// Its driver, the last part of its device/driver link ("amdgpu", "i915"); empty
    /// when the link cannot be read.
    std::string driver;
    /// The PCI slot of its device, the last part of its device link ("0000:03:00.0"), as
    /// the DRM clients' drm-pdev names it; read only for a card without a busy figure,
    /// which its clients measure, and empty when the link cannot be read.
    std::string pciAddress;
    /// The name it is shown by: its driver, or "card<N>" without one.
    QString name;
    /// Its own busy fraction, from device/gpu_busy_percent; absent where the driver keeps
    /// no such file (i915, xe, and amdgpu on older kernels) or it reads no number.
    std::optional<double> busy;
    /// Video memory in use and in all, in bytes, where the driver tells them
    /// (device/mem_info_vram_used and device/mem_info_vram_total of amdgpu).
    std::optional<std::uint64_t> memoryUsedBytes;
    std::optional<std::uint64_t> memoryTotalBytes;
};

/// Walks the DRM cards under <root folder>/sys/class/drm in card-number order and reads
/// each card's device/gpu_busy_percent, which amdgpu and i915/xe provide, naming the
/// card by its driver (the device/driver link), and its video memory where the driver
/// tells it.
///
/// The folder stays open between walks and is listed again from its start, so a
/// walk does not look its path up each time; cards that come and go still show.
/// Where the folder is missing (no graphics driver, as in many virtual machines)
/// it is looked for again only every kMissingFolderRetry.
class DrmCardReader {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds kMissingFolderRetry{30};

    /// Walks sys/class/drm under @p rootFolder; @p now is the steady clock unless a
    /// test gives its own.
    explicit DrmCardReader(std::string_view rootFolder, Clock now = {});

    /// Appends to @p into, in card-number order, every card with a busy figure or whose
    /// driver's clients tell their engine time (DrmStatistics::printsEngineUsage());
    /// nothing when the folder is missing.
    void read(std::vector<DrmCard>& into);

private:
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };

    /// The open folder, listed from its start; null while it cannot be opened.
    DIR* folder();

    std::string m_drmFolder;
    Clock m_now;
    std::unique_ptr<DIR, CloseDir> m_folder;
    std::optional<std::chrono::steady_clock::time_point> m_missingSince;
    // Kept between walks so that a walk allocates nothing once the card count is known.
    std::vector<unsigned> m_cards;
};

} // namespace velto
