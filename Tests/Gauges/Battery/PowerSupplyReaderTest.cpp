/*
 * Tests PowerSupplyReader on recorded folders and on a writable fake tree, then
 * BatteryMetricsSource on top of it. Checked are which supplies count as system batteries, the
 * figures read, and the files kept open between reads and re-read in place. A battery reported as
 * not present is covered too. The source's snapshot combines all batteries and is kept after stop.
 */
#include "BatteryCore/PowerSupplyReader.h"

#include "BatteryCore/BatteryMetricsSource.h"
#include "Gauges/GaugeKit/FixtureRoot.h"

#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

std::string fixture(const char* machine) {
    return std::string(VELTO_POWER_SUPPLY_FIXTURES) + '/' + machine;
}

// Collects battery names in read order so that whole lists compare directly.
std::vector<std::string> namesOf(const std::vector<Battery>& batteries) {
    std::vector<std::string> names;
    for (const Battery& battery : batteries) {
        names.push_back(battery.name);
    }
    return names;
}

TEST(PowerSupplyReaderTest, RecordedLaptops) {
    PowerSupplyReader x1(fixture("thinkpad-x1"));
    const std::vector<Battery> one = x1.read();
    ASSERT_EQ(namesOf(one), std::vector<std::string>{"BAT0"}) << "the AC adapter is no battery";
    EXPECT_EQ(one[0].model, "5B10W13975");
    // 0.76 is capacity 76 as a fraction; 14400 s is 4 h, energy now over power.
    EXPECT_DOUBLE_EQ(one[0].charge, 0.76);
    EXPECT_NEAR(one[0].timeToEmpty, 14400.0, 1e-6);

    PowerSupplyReader t480(fixture("thinkpad-t480"));
    const std::vector<Battery> two = t480.read();
    EXPECT_EQ(namesOf(two), (std::vector<std::string>{"BAT0", "BAT1"}));

    PowerSupplyReader dell(fixture("dell-latitude"));
    const std::vector<Battery> charging = dell.read();
    ASSERT_EQ(charging.size(), 1u);
    // The status file makes this battery Charging, so it gets a time to full: 6840 s, just under 2
    // h at 11.4 W.
    EXPECT_EQ(charging[0].state, BatteryState::Charging);
    EXPECT_NEAR(charging[0].power, 11.4, 1e-9);
    EXPECT_NEAR(charging[0].timeToFull, 6840.0, 1e-6);

    PowerSupplyReader desktop(fixture("desktop-mouse"));
    EXPECT_TRUE(desktop.read().empty()) << "a mouse's battery is not the computer's";

    EXPECT_TRUE(PowerSupplyReader::hasBattery(fixture("thinkpad-x1")));
    EXPECT_FALSE(PowerSupplyReader::hasBattery(fixture("desktop-mouse")));
    // A folder that does not exist has no battery.
    EXPECT_FALSE(PowerSupplyReader::hasBattery("/nonexistent"));
}

TEST(PowerSupplyReaderTest, FilesStayOpenAndFollowTheBattery) {
    test::FixtureRoot root;
    const auto write = [&](const char* file, const char* text) {
        root.write(QStringLiteral("sys/class/power_supply/BAT0/") + QLatin1String(file), text);
    };
    write("type", "Battery\n");
    write("status", "Discharging\n");
    write("capacity", "50\n");
    write("energy_now", "20000000\n");
    write("energy_full", "40000000\n");
    write("power_now", "10000000\n");
    PowerSupplyReader reader(root.folder(), 1000);
    ASSERT_EQ(reader.read().size(), 1u);
    // Five files stay open: status, capacity, energy_now, energy_full and power_now.
    EXPECT_EQ(reader.openFiles(), 5u) << "type is read on the walk only";

    // Written in place, as the driver's figures change: read again from the kept files.
    write("capacity", "49\n");
    // A malformed power_now must read as NaN, neither 0 nor the earlier value.
    write("power_now", "garbage\n");
    std::vector<Battery> batteries = reader.read();
    ASSERT_EQ(batteries.size(), 1u);
    // The new 49 is seen through the file already open, so the kept files follow in-place writes.
    EXPECT_DOUBLE_EQ(batteries[0].charge, 0.49);
    EXPECT_TRUE(std::isnan(batteries[0].power));

    // Pulled out: the kernel keeps the folder and says it is not present.
    write("present", "0\n");
    // release closes the kept files, so the next read walks the folder again and finds the new
    // present file. That read leaves six files open, one more than before.
    reader.release();
    EXPECT_TRUE(reader.read().empty());
    EXPECT_TRUE(PowerSupplyReader::hasBattery(root.folder())) << "still a laptop";
    EXPECT_EQ(reader.openFiles(), 6u);
    // A second release brings the count back to zero.
    reader.release();
    EXPECT_EQ(reader.openFiles(), 0u);
}

TEST(BatteryMetricsSourceTest, KernelFiguresWithAllBatteriesAsOne) {
    auto source = std::make_shared<BatteryMetricsSource>(fixture("thinkpad-t480"),
                                                         BatteryMetricsSource::Service::None);
    source->start(3600);
    // start publishes a snapshot at once, with no event loop run.
    ASSERT_TRUE(source->latest());
    const BatterySnapshot& snapshot = *source->latest();
    EXPECT_EQ(snapshot.origin, BatteryOrigin::Sysfs);
    ASSERT_EQ(snapshot.batteries.size(), 2u);
    // 74.4 / 96 is the energy-weighted charge; the combined time is 74.4 at 12 W, 6.2 h or 22320
    // s.
    EXPECT_NEAR(snapshot.headlineCharge(), 74.4 / 96.0, 1e-12);
    EXPECT_NEAR(snapshot.combined.timeToEmpty, 74.4 / 12.0 * 3600, 1e-6);
    EXPECT_TRUE(std::isnan(snapshot.batteries[0].timeToEmpty)) << "BAT0 gives 0 W now";
    source->stop();
    EXPECT_TRUE(source->latest()) << "stop() keeps the last figures";

    auto none = std::make_shared<BatteryMetricsSource>(fixture("desktop-mouse"),
                                                       BatteryMetricsSource::Service::None);
    none->start(3600);
    // Without a system battery the source still publishes a snapshot, empty of batteries, whose
    // headline charge is NaN.
    ASSERT_TRUE(none->latest()) << "a tick without a battery publishes that";
    EXPECT_TRUE(none->latest()->batteries.empty());
    EXPECT_TRUE(std::isnan(none->latest()->headlineCharge()));
}

} // namespace
} // namespace velto
