#pragma once

#include "RAMCore/MemInfo.h"
#include "RAMCore/RAMPageCounts.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto::MemInfoParser {

/// Reads the lines of a /proc/meminfo text that MemInfo holds, each "Key: <n> kB".
///
/// MemTotal, MemFree and MemAvailable must be there (kernels before 3.14 lack
/// MemAvailable); the others count 0 when a kernel does not print them (Zswap, on
/// kernels built without zswap). A line not of that
/// shape is skipped as if it were missing, and of two lines with one key the first
/// counts. Absent when a required line is missing.
std::optional<MemInfo> parse(std::string_view text);

/// The page classes of @p info in pages of @p pageSize bytes, so that the pages in
/// use (wired + active + compressed) are MemTotal - MemAvailable rounded down to
/// whole pages, the figure `free` shows as used:
/// compressed = Zswap and wired = Unevictable + SUnreclaim + KernelStack + PageTables,
/// each no more than what is left of the used memory; active = the rest of it;
/// inactive = MemAvailable - MemFree (cache the kernel can reclaim); free = MemFree.
/// Differences below zero are 0. All zero for a page size of 0.
RAMPageCounts pageCounts(const MemInfo& info, std::uint64_t pageSize);

/// MemTotal in bytes.
std::uint64_t totalBytes(const MemInfo& info);

} // namespace velto::MemInfoParser
