#pragma once

#include "DiskCore/DiskSnapshot.h"

#include <string_view>
#include <vector>

/// How /proc/diskstats becomes each whole disk's sectors read and written.
namespace velto::DiskStatsRules {

/// Every device line of a diskstats text, in its order. A line needs its device numbers,
/// name and at least the seven fields up to sectors written; shorter lines (the four
/// fields of a partition on kernels before 2.6.25) and lines with a field that is not a
/// whole number are left out, the others still count.
std::vector<DiskCounters> parse(std::string_view text);

/// True for the name of a whole physical disk: sdX, hdX, vdX, xvdX (letters only),
/// nvmeNnM (an NVMe namespace), mmcblkN and srN. Partitions (sda1, nvme0n1p1,
/// mmcblk0p1), an eMMC's boot and RPMB areas, NVMe multipath paths (nvme0c0n1), loop,
/// ram and zram devices, and the device-mapper and md volumes stacked on the disks
/// (their transfers are the disks' own again) are not.
bool isWholeDisk(std::string_view name);

/// The whole disks of @p devices, in their order.
std::vector<DiskCounters> wholeDisks(const std::vector<DiskCounters>& devices);

} // namespace velto::DiskStatsRules
