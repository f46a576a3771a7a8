/*
 * Checks DiskCalculator's per-disk transfer rates, which it computes from two lists of whole-disk
 * counters and the seconds between them, using 512-byte sectors. sectorDelta decides for each
 * counter whether a drop is a 32-bit wrap, which is counted, or a reset, which counts as zero.
 * rates keeps the order of the later list, and total sums its entries under the name "total".
 */
#include "DiskCore/DiskCalculator.h"

#include "DiskCore/DiskStatsRules.h"
#include "GaugeKit/ProcFileReader.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace velto {
namespace {

using namespace DiskCalculator;
using Disks = std::vector<DiskCounters>;
using Rates = std::vector<DiskRate>;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

Disks disksIn(const char* fixture) {
    // A fixture that cannot be read becomes empty text and so gives no disks.
    ProcFileReader reader(std::string(VELTO_DISKSTATS_FIXTURES "/") + fixture);
    return DiskStatsRules::wholeDisks(DiskStatsRules::parse(reader.read().value_or("")));
}

TEST(DiskCalculatorTest, RecordedSecondOfTheNvmeDesktop) {
    const Disks a = disksIn("nvme-desktop-a.txt");
    const Disks b = disksIn("nvme-desktop-b.txt");
    ASSERT_EQ(a.size(), 4u);
    // The snap's loop device, the LUKS volume over nvme0n1 and zram are not disks of
    // their own: only the disks' own transfers count.
    const Rates expected{{"nvme0n1", 10000.0 * 512, 4096.0 * 512},
                         {"nvme1n1", 0, 0},
                         {"sda", 4096.0 * 512, 0},
                         {"sr0", 0, 0}};
    EXPECT_EQ(rates(a, b, 1.0), expected);
    // Over two seconds, 10000 × 512 / 2 = 2560000 and 4096 × 512 / 2 = 1048576 bytes per second.
    EXPECT_EQ(rates(a, b, 2.0)[0], (DiskRate{"nvme0n1", 2560000, 1048576}));
    EXPECT_EQ(total(rates(a, b, 1.0)), (DiskRate{"total", 14096.0 * 512, 4096.0 * 512}));
}

TEST(DiskCalculatorTest, SectorDeltaTellsWrapsFromResets) {
    EXPECT_EQ(sectorDelta(10, 25), 15u);
    EXPECT_EQ(sectorDelta(7, 7), 0u);
    EXPECT_EQ(sectorDelta(0, kMax64), kMax64);
    EXPECT_EQ(sectorDelta(kMax32, 0), 1u) << "a 32-bit counter wrapped";
    // kMax32 − 99 is 100 below 2^32, so the wrap adds 100 to the new value of 100, giving 200.
    EXPECT_EQ(sectorDelta(kMax32 - 99, 100), 200u);
    EXPECT_EQ(sectorDelta(0x80000000u, 0), 0u) << "2^31 sectors back is a reset";
    EXPECT_EQ(sectorDelta(5000, 10), 0u) << "a device created afresh under the name";
    EXPECT_EQ(sectorDelta(kMax32 + 1, 5), 0u) << "a 64-bit counter does not wrap at 2^32";
    EXPECT_EQ(sectorDelta(kMax64, 0), 0u);
}

TEST(DiskCalculatorTest, DisksComingAndGoingAndBadIntervals) {
    const Disks before{{8, 0, "sda", 100, 100}, {8, 16, "sdb", 100, 100}, {8, 32, "sdc", 5, 5}};
    // sdb was unplugged, sdd plugged in, and sdc's name now belongs to another device
    // whose counters start low: neither may read as a burst or as 2^64 sectors.
    const Disks after{{8, 0, "sda", 300, 100}, {8, 48, "sdd", 9000, 9000}, {8, 64, "sdc", 2, 2}};
    // sda moved 200 sectors, which is 102400 bytes in one second. sdd has no earlier counters and
    // the new sdc's lower counters are not a wrap, so both read zero.
    EXPECT_EQ(rates(before, after, 1.0), (Rates{{"sda", 102400, 0}, {"sdd", 0, 0}, {"sdc", 0, 0}}));
    EXPECT_EQ(rates({}, after, 1.0), (Rates{{"sda", 0, 0}, {"sdd", 0, 0}, {"sdc", 0, 0}}));
    // The result follows the later list, so an empty later list gives no rates.
    EXPECT_TRUE(rates(before, {}, 1.0).empty());
    for (const double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()}) {
        // Intervals that are zero, negative or not finite give zero rates.
        EXPECT_EQ(rates(before, after, seconds)[0], (DiskRate{"sda", 0, 0})) << seconds;
    }
    EXPECT_EQ(total({}), (DiskRate{"total", 0, 0}));
}

} // namespace
} // namespace velto
