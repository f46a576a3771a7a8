#pragma once

#include "ProcessCore/DrmClient.h"

#include <optional>
#include <string_view>

/// The DRM client usage figures that DRM drivers print in /proc/<pid>/fdinfo/<fd>: one
/// "key: value" pair a line, the keys beginning with "drm-".
namespace velto::DrmFdinfoParser {

/// Whether a descriptor whose /proc/<pid>/fd/<fd> link reads @p linkTarget is open on
/// a DRM device node (/dev/dri/card0, /dev/dri/renderD128). Only such descriptors have
/// DRM figures in their fdinfo, so the others are never opened.
bool isDrmDevicePath(std::string_view linkTarget);

/// The client an fdinfo text describes. Absent for a descriptor that is not a DRM client
/// (no drm-driver line) and for a client without a drm-client-id, whose descriptors
/// cannot be told from its duplicates and would be counted once per descriptor.
/// A line that does not parse (a value that is no number, a unit not known, a capacity
/// of 0) is left out and the rest of the text still read.
std::optional<DrmClient> parse(std::string_view fdinfo);

/// Keeps the counters of @p current from going below those @p previous showed for the
/// same client: a driver may report a smaller busy time or cycle count for a moment and
/// catch up later, and the figures are to stay at the larger value until it does.
/// Engines are matched by name; memory is not a counter and is left as read.
void holdLargest(const DrmClient& previous, DrmClient& current);

} // namespace velto::DrmFdinfoParser
