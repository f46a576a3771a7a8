#pragma once

#include "DiskCore/DiskSnapshot.h"

#include <cstdint>
#include <vector>

/// Transfer rates of the whole disks from two diskstats samples.
namespace velto::DiskCalculator {

/// The size of a diskstats sector, whatever the device's own block size.
inline constexpr std::uint64_t kSectorBytes = 512;

/// Sectors a counter advanced from @p previous to @p current. The kernel prints the
/// counters as unsigned long, 32 bits on a 32-bit machine: a fall between two values of
/// 32 bits is a wrap when fewer than 2^31 sectors (1 TiB) lie across it. Any other fall
/// is a device created afresh under the name, which counts 0 rather than a figure of
/// 2^64 sectors.
std::uint64_t sectorDelta(std::uint64_t previous, std::uint64_t current);

/// The rates of each disk of @p current over @p seconds, in its order, paired with
/// @p previous by name and device numbers. A disk that was not in @p previous (added, or
/// another device under the same name) reads 0 for this interval; one that vanished is
/// not listed. All rates are 0 for an interval that is not a finite positive length.
std::vector<DiskRate> rates(const std::vector<DiskCounters>& previous,
                            const std::vector<DiskCounters>& current, double seconds);

/// The sum of @p rates, named "total".
DiskRate total(const std::vector<DiskRate>& rates);

} // namespace velto::DiskCalculator
