#pragma once

#include <ProcessCore/DrmEngineLoad.h>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/// How the DRM class folder in sysfs names its cards and what their files hold.
namespace velto::DrmStatistics {

/// N for an entry named "cardN"; absent for connectors ("card0-DP-1"), render nodes
/// ("renderD128") and anything else.
std::optional<unsigned> cardNumber(std::string_view entryName);

/// The statistics dictionary of a card from the text of its device/gpu_busy_percent:
/// the integer under "Device Utilization %", or an empty dictionary when the text is
/// not one integer (surrounding white space aside).
QVariantMap fromBusyPercent(std::string_view text);

/// The whole number a one-value sysfs file holds (mem_info_vram_used: bytes), surrounding
/// white space aside; absent for anything else.
std::optional<std::uint64_t> count(std::string_view text);

/// Whether the clients of a card bound to @p driver print their engines' busy time in
/// fdinfo, so that a card of that driver without a busy file still has a utilization:
/// i915, xe and amdgpu. Other drivers' cards without a busy file have none (a virtual
/// machine's virtio-gpu shows nothing rather than an idle 0 %).
bool printsEngineUsage(std::string_view driver);

/// The load DrmEngineLoad::byDevice() found for a card: the entry of its PCI slot, or for
/// a card without one the entry named after its driver (clients without a drm-pdev).
/// 0 when none of its clients showed up: nobody had the card open, so it was idle.
double cardLoad(const std::vector<DrmEngineLoad::DeviceLoad>& loads, std::string_view pciAddress,
                std::string_view driver);

} // namespace velto::DrmStatistics
