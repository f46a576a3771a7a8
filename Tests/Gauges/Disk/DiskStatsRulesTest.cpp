/*
 * Checks the diskstats rules. parse turns text in the /proc/diskstats line format into device
 * counters and drops lines it cannot read. wholeDisks, built on isWholeDisk, keeps only whole
 * disks. Files recorded on two machines run through both steps, and hand-written lines probe each
 * way a line can fail.
 */
#include "DiskCore/DiskStatsRules.h"

#include "GaugeKit/ProcFileReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velto {
namespace {

using namespace DiskStatsRules;
using Disks = std::vector<DiskCounters>;

// Reads a recorded file from the fixture folder. A failed read is reported but still parses as
// empty text, so the comparison that follows fails on an empty list instead of the test stopping.
Disks disksIn(const char* fixture) {
    ProcFileReader reader(std::string(VELTO_DISKSTATS_FIXTURES "/") + fixture);
    const auto text = reader.read();
    EXPECT_TRUE(text) << fixture;
    return wholeDisks(parse(text.value_or("")));
}

// The expected lists follow each file's own order, not device numbers: in the second list, sr0
// (major 11) comes before mmcblk0 (major 179).
TEST(DiskStatsRulesTest, RecordedMachinesWholeDisksOnly) {
    EXPECT_EQ(disksIn("nvme-desktop-a.txt"), (Disks{{259, 0, "nvme0n1", 29133918, 61392206},
                                                    {259, 3, "nvme1n1", 181310, 80},
                                                    {8, 0, "sda", 11892030, 4482012},
                                                    {11, 0, "sr0", 48, 0}}));
    // The eleven fields of an older kernel.
    EXPECT_EQ(disksIn("old-kernel-vm.txt"), (Disks{{252, 0, "vda", 1046332, 301206},
                                                   {252, 16, "vdb", 9230, 0},
                                                   {11, 0, "sr0", 0, 0},
                                                   {179, 0, "mmcblk0", 88320, 9120}}));
}

TEST(DiskStatsRulesTest, LineShapes) {
    // Each counter pair comes from the third and seventh numbers after the name, so "1 2 3 4 5 6
    // 7" gives 3 and 7. Lines are dropped when they have fewer than seven numbers, a non-number, a
    // minus sign, no minor number or a value one past the 64-bit maximum; the maximum itself is
    // kept.
    const Disks devices = parse("   8  1 sda1 100 200 300 400\n" // an old partition line
                                "8 0 sda 1 2 3 4 5 6 7\n"        // the seven fields needed
                                "8\t16\tsdb\t1 2 3 4 5 6 7 8 9 10 11\r\n"
                                "8 32 sdc 1 2 x 4 5 6 7 8 9 10 11\n"  // not a number
                                "8 48 sdd 1 2 -3 4 5 6 7 8 9 10 11\n" // negative
                                "8 64 sde 0 0 18446744073709551615 0 0 0 18446744073709551616\n"
                                "8 80 sdf 0 0 18446744073709551615 0 0 0 1\n"
                                "\n"
                                "8 sdg 1 2 3 4 5 6 7\n" // no minor number
                                "\n");
    EXPECT_EQ(devices, (Disks{{8, 0, "sda", 3, 7},
                              {8, 16, "sdb", 3, 7},
                              {8, 80, "sdf", 18446744073709551615u, 1}}));
    // Empty input gives no devices rather than an error.
    EXPECT_TRUE(parse("").empty());
}

TEST(DiskStatsRulesTest, WholeDiskNames) {
    // Whole disks: lettered sd, hd, vd and xvd names, nvme namespaces, mmcblk cards and sr drives.
    for (const char* disk : {"sda", "sdaa", "hdb", "vda", "xvdf", "nvme0n1", "nvme12n3", "mmcblk0",
                             "mmcblk10", "sr0"}) {
        EXPECT_TRUE(isWholeDisk(disk)) << disk;
    }
    // Refused: partitions, nvme controller paths, boot and rpmb areas, loop, ram, zram, dm, md and
    // nbd devices, bare prefixes, capital letters and fd.
    for (const char* other :
         {"sda1",   "sdaa12", "vda1",   "xvda1",     "nvme0n1p1",    "nvme0c0n1",
          "nvme0",  "nvmen1", "nvme0n", "mmcblk0p1", "mmcblk0boot0", "mmcblk0rpmb",
          "mmcblk", "loop0",  "ram0",   "zram0",     "dm-0",         "md0",
          "md127",  "nbd0",   "sd",     "sr",        "sdA",          "fd0"}) {
        EXPECT_FALSE(isWholeDisk(other)) << other;
    }
}

} // namespace
} // namespace velto
