/*
 * Tests the rules that turn power-supply texts and UPower device records into Battery values. It
 * checks which supplies count as the computer's own and how status and number texts parse. It
 * checks how energy, charge and power figures convert and how time, charge and health are derived
 * from them. Absurd or unreadable figures must become NaN, never zero. The rest covers how several
 * batteries combine into one and how names become key parts.
 */
#include "BatteryCore/PowerSupplyRules.h"

#include "BatteryCore/UPowerRules.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace velto {
namespace {

using PowerSupplyRules::Attribute;
using enum Attribute;

// Places each attribute's text at that attribute's index; attributes left out keep their default.
PowerSupplyRules::SupplyTexts
texts(std::initializer_list<std::pair<Attribute, const char*>> files) {
    PowerSupplyRules::SupplyTexts result;
    for (const auto& [attribute, text] : files) {
        result[static_cast<std::size_t>(attribute)] = text;
    }
    return result;
}

// Reads a battery named BAT0 with an empty second argument. The test fails when no battery comes
// back, and a default Battery is returned so the caller can go on.
Battery read(std::initializer_list<std::pair<Attribute, const char*>> files) {
    const std::optional<Battery> battery = PowerSupplyRules::battery("BAT0", "", texts(files));
    EXPECT_TRUE(battery.has_value());
    return battery.value_or(Battery{});
}

TEST(PowerSupplyRulesTest, OnlyTheComputersOwnBatteries) {
    // The type must be Battery, with or without a trailing newline. An empty, System or Unknown
    // second text still counts; Device does not.
    EXPECT_TRUE(PowerSupplyRules::isSystemBattery("Battery\n", ""));
    EXPECT_TRUE(PowerSupplyRules::isSystemBattery("Battery\n", "System\n"));
    EXPECT_TRUE(PowerSupplyRules::isSystemBattery("Battery", "Unknown"));
    EXPECT_FALSE(PowerSupplyRules::isSystemBattery("Battery\n", "Device\n")) << "a mouse";
    EXPECT_FALSE(PowerSupplyRules::isSystemBattery("Mains\n", ""));
    EXPECT_FALSE(PowerSupplyRules::isSystemBattery("USB\n", ""));
    EXPECT_FALSE(PowerSupplyRules::isSystemBattery("", ""));
}

TEST(PowerSupplyRulesTest, StatesAndNumbers) {
    EXPECT_EQ(PowerSupplyRules::state("Charging\n"), BatteryState::Charging);
    EXPECT_EQ(PowerSupplyRules::state("Discharging\n"), BatteryState::Discharging);
    EXPECT_EQ(PowerSupplyRules::state("Not charging\n"), BatteryState::NotCharging);
    EXPECT_EQ(PowerSupplyRules::state("Full\n"), BatteryState::Full);
    EXPECT_EQ(PowerSupplyRules::state("Unknown\n"), BatteryState::Unknown);
    // Status matching is exact and case-sensitive: lower-case charging is Unknown.
    EXPECT_EQ(PowerSupplyRules::state("charging"), BatteryState::Unknown);
    // Integers allow surrounding whitespace and a sign. Empty text, a trailing unit and a value
    // too large to fit give nullopt.
    EXPECT_EQ(PowerSupplyRules::integer(" 42\n"), 42);
    EXPECT_EQ(PowerSupplyRules::integer("-1200000\n"), -1200000);
    EXPECT_EQ(PowerSupplyRules::integer(""), std::nullopt);
    EXPECT_EQ(PowerSupplyRules::integer("12 W"), std::nullopt);
    EXPECT_EQ(PowerSupplyRules::integer("99999999999999999999"), std::nullopt);
}

TEST(PowerSupplyRulesTest, EnergyFiguresWithTheTimeEstimatedFromThePower) {
    // Files hold millionths: 39520000 is 39.52 and 9880000 is 9.88 W. Time to empty is 39.52 /
    // 9.88 = 4 h, and health is energy full over design, 52 / 57.
    const Battery battery = read({{Status, "Discharging\n"},
                                  {Capacity, "76\n"},
                                  {EnergyNow, "39520000\n"},
                                  {EnergyFull, "52000000\n"},
                                  {EnergyFullDesign, "57000000\n"},
                                  {PowerNow, "9880000\n"}});
    EXPECT_EQ(battery.state, BatteryState::Discharging);
    EXPECT_DOUBLE_EQ(battery.charge, 0.76);
    EXPECT_DOUBLE_EQ(battery.energy, 39.52);
    EXPECT_DOUBLE_EQ(battery.power, 9.88);
    EXPECT_NEAR(battery.timeToEmpty, 4 * 3600.0, 1e-6);
    EXPECT_TRUE(std::isnan(battery.timeToFull)) << "no time to full while discharging";
    EXPECT_NEAR(battery.health(), 52.0 / 57.0, 1e-12);
}

TEST(PowerSupplyRulesTest, ChargeFiguresBecomeEnergiesThroughTheVoltage) {
    // Charge figures become energies through the minimum design voltage, 1.9 × 11.4. Power is the
    // current's size times the voltage now, 1 × 12 = 12 W. Without a capacity file the charge is
    // 1.9 / 3.8 = 0.5. Time to full is (3.8 − 1.9) × 11.4 / 12 h, and health is 3.8 / 4.0 = 0.95.
    const Battery battery = read({{Status, "Charging\n"},
                                  {ChargeNow, "1900000\n"},
                                  {ChargeFull, "3800000\n"},
                                  {ChargeFullDesign, "4000000\n"},
                                  {CurrentNow, "-1000000\n"}, // signed on some drivers
                                  {VoltageNow, "12000000\n"},
                                  {VoltageMinDesign, "11400000\n"}});
    EXPECT_NEAR(battery.energy, 1.9 * 11.4, 1e-9) << "by the design voltage, the steady one";
    EXPECT_NEAR(battery.energyFull, 3.8 * 11.4, 1e-9);
    EXPECT_NEAR(battery.power, 12.0, 1e-9) << "current times the voltage now";
    EXPECT_NEAR(battery.charge, 0.5, 1e-12) << "from the energies without a capacity file";
    EXPECT_NEAR(battery.timeToFull, (3.8 - 1.9) * 11.4 / 12.0 * 3600, 1e-6);
    EXPECT_TRUE(std::isnan(battery.timeToEmpty));
    EXPECT_NEAR(battery.health(), 0.95, 1e-12);

    // Without any voltage the charge figures are not turned into energy, so energy and health stay
    // NaN.
    const Battery noVoltage = read({{ChargeNow, "1900000\n"}, {ChargeFull, "3800000\n"}});
    EXPECT_TRUE(std::isnan(noVoltage.energy)) << "amp-hours are no watt-hours";
    EXPECT_TRUE(std::isnan(noVoltage.health()));
}

TEST(PowerSupplyRulesTest, TheKernelsOwnTimeComesFirstAndZeroIsNotKnown) {
    // The kernel's own time_to_empty of 5000 wins over the derived 10 / 10 = 1 h. A 0 there counts
    // as unknown, so the derived 3600 s is used.
    const Battery given = read({{Status, "Discharging\n"},
                                {EnergyNow, "10000000\n"},
                                {PowerNow, "10000000\n"},
                                {TimeToEmptyNow, "5000\n"}});
    EXPECT_EQ(given.timeToEmpty, 5000.0);
    const Battery zero = read({{Status, "Discharging\n"},
                               {EnergyNow, "10000000\n"},
                               {PowerNow, "10000000\n"},
                               {TimeToEmptyNow, "0\n"}});
    EXPECT_EQ(zero.timeToEmpty, 3600.0);
}

TEST(PowerSupplyRulesTest, AbsurdOrUnreadableFiguresAreNeverZero) {
    // Each bad figure turns NaN. Capacity 150 is above 100, the empty energy file and the garbage
    // design energy do not parse, a full energy of 0 is dropped, and 900 W is rejected. With no
    // energy or power left, time to empty and health are NaN too.
    const Battery battery = read({{Status, "Discharging\n"},
                                  {Capacity, "150\n"},
                                  {EnergyNow, "\n"},
                                  {EnergyFull, "0\n"},
                                  {EnergyFullDesign, "garbage\n"},
                                  {PowerNow, "900000000\n"}});
    EXPECT_TRUE(std::isnan(battery.charge));
    EXPECT_TRUE(std::isnan(battery.energy));
    EXPECT_TRUE(std::isnan(battery.energyFull)) << "a full capacity of 0 is no capacity";
    EXPECT_TRUE(std::isnan(battery.power)) << "900 W from a laptop battery";
    EXPECT_TRUE(std::isnan(battery.timeToEmpty));
    EXPECT_TRUE(std::isnan(battery.health()));

    const Battery standing =
        read({{Status, "Discharging\n"}, {EnergyNow, "9600000\n"}, {PowerNow, "0\n"}});
    EXPECT_EQ(standing.power, 0.0) << "a battery the firmware does not draw from now";
    EXPECT_TRUE(std::isnan(standing.timeToEmpty)) << "no endless time from a rate of 0";

    // 50 at 1 mW would be 50000 h; the rules refuse such a time and leave NaN.
    const Battery trickle =
        read({{Status, "Discharging\n"}, {EnergyNow, "50000000\n"}, {PowerNow, "1000\n"}});
    EXPECT_TRUE(std::isnan(trickle.timeToEmpty)) << "50 Wh at 1 mW: not a believable time";

    // A present file of 0 yields no battery at all, rather than one with NaN figures.
    EXPECT_EQ(PowerSupplyRules::battery("BAT1", "", texts({{Present, "0\n"}})), std::nullopt)
        << "a bay without its battery";
}

TEST(PowerSupplyRulesTest, TwoBatteriesAsOne) {
    Battery internal;
    internal.name = "BAT0";
    internal.state = BatteryState::Discharging;
    internal.charge = 0.40;
    internal.energy = 9.6;
    internal.energyFull = 24.0;
    internal.energyFullDesign = 24.0;
    internal.power = 0.0;
    Battery removable = internal;
    removable.name = "BAT1";
    removable.charge = 0.90;
    removable.energy = 64.8;
    removable.energyFull = 72.0;
    removable.energyFullDesign = 80.0;
    removable.power = 12.0;

    // Charge weights by energy full: (9.6 + 64.8) / (24 + 72) = 74.4 / 96. Power sums to 12 W, so
    // time to empty is 74.4 / 12 h. Health is 96 / 104, from the full and design sums, and the
    // combined name stays empty.
    const Battery all = PowerSupplyRules::combine({internal, removable});
    EXPECT_TRUE(all.name.empty());
    EXPECT_NEAR(all.charge, 74.4 / 96.0, 1e-12) << "weighted by the energy each holds";
    EXPECT_NEAR(all.power, 12.0, 1e-12);
    EXPECT_NEAR(all.timeToEmpty, 74.4 / 12.0 * 3600, 1e-6);
    EXPECT_NEAR(all.health(), 96.0 / 104.0, 1e-12);
    EXPECT_EQ(all.state, BatteryState::Discharging);

    Battery charging = removable;
    charging.state = BatteryState::Charging;
    Battery full = internal;
    full.state = BatteryState::Full;
    // A Full battery beside a Charging one reads as Charging; two Full ones read as Full.
    EXPECT_EQ(PowerSupplyRules::combine({full, charging}).state, BatteryState::Charging);
    EXPECT_EQ(PowerSupplyRules::combine({full, full}).state, BatteryState::Full);

    Battery unknownSize = removable;
    unknownSize.energyFull = Battery::kNone;
    // With one full capacity unknown, the charge is the plain mean (0.40 + 0.90) / 2 = 0.65, and
    // the combined full energy is NaN.
    EXPECT_NEAR(PowerSupplyRules::combine({internal, unknownSize}).charge, 0.65, 1e-12)
        << "a plain mean where a capacity is not known";
    EXPECT_TRUE(std::isnan(PowerSupplyRules::combine({internal, unknownSize}).energyFull));

    // A single battery combines to itself unchanged, and an empty list gives a NaN charge.
    EXPECT_EQ(PowerSupplyRules::combine({removable}), removable);
    EXPECT_TRUE(std::isnan(PowerSupplyRules::combine({}).charge));
}

TEST(PowerSupplyRulesTest, KeyParts) {
    EXPECT_EQ(PowerSupplyRules::keyPart("BAT0"), "BAT0");
    // Colons, dots and spaces become underscores; letters, digits and hyphens are kept.
    EXPECT_EQ(PowerSupplyRules::keyPart("hid-00:1f.x battery"), "hid-00_1f_x_battery");
    EXPECT_EQ(PowerSupplyRules::keyPart(""), "");
}

TEST(UPowerRulesTest, BatteriesOfTheComputerWithTheirNames) {
    UPowerRules::Device device;
    device.path = "/org/freedesktop/UPower/devices/battery_BAT1";
    device.type = UPowerRules::kBatteryType;
    device.powerSupply = true;
    device.isPresent = true;
    EXPECT_TRUE(UPowerRules::isSystemBattery(device));
    // Without a native path the name comes from the end of the object path, BAT1; once nativePath
    // is set, its last folder, BAT0, is used instead.
    EXPECT_EQ(UPowerRules::name(device), "BAT1");
    device.nativePath = "/sys/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0";
    EXPECT_EQ(UPowerRules::name(device), "BAT0");

    UPowerRules::Device mouse = device;
    // A different type with powerSupply false is not a system battery, and the battery type alone
    // without powerSupply is not one either.
    mouse.type = 5;
    mouse.powerSupply = false;
    EXPECT_FALSE(UPowerRules::isSystemBattery(mouse));
    UPowerRules::Device peripheral = device;
    peripheral.powerSupply = false;
    EXPECT_FALSE(UPowerRules::isSystemBattery(peripheral)) << "a battery that powers a device";

    device.isPresent = false;
    EXPECT_EQ(UPowerRules::battery(device), std::nullopt) << "the bay is empty";
}

TEST(UPowerRulesTest, ZerosTheServiceGivesForNotKnownAreNaN) {
    UPowerRules::Device device;
    device.isPresent = true;
    // State 1 maps to Charging. A time to full of 0 counts as unknown, so it is estimated as (50 −
    // 40) / 20 h = 0.5 h = 1800 s, and with no design capacity health stays NaN.
    device.state = 1;
    device.percentage = 80.0;
    device.energy = 40.0;
    device.energyFull = 50.0;
    device.energyRate = 20.0;
    device.timeToFull = 0;
    Battery battery = *UPowerRules::battery(device);
    EXPECT_EQ(battery.state, BatteryState::Charging);
    EXPECT_DOUBLE_EQ(battery.charge, 0.8);
    EXPECT_DOUBLE_EQ(battery.timeToFull, 1800.0) << "estimated where the service has none";
    EXPECT_TRUE(std::isnan(battery.health())) << "no design capacity given";

    // A percentage over 100, a zero full and current energy, and a negative rate all turn NaN.
    device.percentage = 140.0;
    device.energyFull = 0.0;
    device.energy = 0.0;
    device.energyRate = -3.0;
    battery = *UPowerRules::battery(device);
    EXPECT_TRUE(std::isnan(battery.charge));
    EXPECT_TRUE(std::isnan(battery.energy));
    EXPECT_TRUE(std::isnan(battery.power));

    // Codes 5 and 6 both map to NotCharging, and an unlisted code such as 99 maps to Unknown.
    EXPECT_EQ(UPowerRules::state(4), BatteryState::Full);
    EXPECT_EQ(UPowerRules::state(5), BatteryState::NotCharging);
    EXPECT_EQ(UPowerRules::state(6), BatteryState::NotCharging);
    EXPECT_EQ(UPowerRules::state(99), BatteryState::Unknown);
}

} // namespace
} // namespace velto
