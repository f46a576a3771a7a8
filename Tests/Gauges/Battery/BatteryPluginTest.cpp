/*
 * Tests the battery gauge adapter and the plugin entry point against recorded power-supply
 * folders. Nothing is read before start. One battery yields per-battery keys only. Two batteries
 * add an all-batteries group ahead of the per-battery readings. A widget is offered only where the
 * computer has its own battery.
 */
#include "BatteryCore/BatteryMetricsSource.h"
#include "BatteryPlugin/BatteryGaugeAdapter.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

namespace velto {
namespace {

// NaN marks a reading the source cannot give, such as time to full while discharging.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::string fixture(const char* machine) {
    return std::string(VELTO_POWER_SUPPLY_FIXTURES) + '/' + machine;
}

// Service::None is passed, so the figures the tests check come from the recorded folder.
std::shared_ptr<BatteryMetricsSource> fixtureSource(const char* machine) {
    return std::make_shared<BatteryMetricsSource>(fixture(machine),
                                                  BatteryMetricsSource::Service::None);
}

TEST(BatteryGaugeAdapterTest, OneBatterysReadingsChargeFirst) {
    auto source = fixtureSource("thinkpad-x1");
    BatteryGaugeAdapter adapter(source);
    // The menu bar view is made before start, and its label is checked once the first reading has
    // arrived.
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "nothing read yet";
    adapter.start(3600);
    // processEvents lets the menu bar view take in the first reading before its label is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("76%"));
    using enum ReadingUnit;
    // Charge comes first; 0.76 shows as 76% on the label, and health is energy full over design,
    // 52 / 57, while time to full is NaN during discharge.
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"battery.BAT0.charge", "Battery", 0.76, Ratio, 1},
                          {"battery.BAT0.timeToEmpty", "Battery time to empty", 14400, Seconds},
                          {"battery.BAT0.timeToFull", "Battery time to full", kNone, Seconds},
                          {"battery.BAT0.power", "Battery power", 9.88, Watts},
                          {"battery.BAT0.discharging", "Battery discharging", 1, Count},
                          {"battery.BAT0.health", "Battery health", 52.0 / 57.0, Ratio, 1}});
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(BatteryGaugeAdapterTest, TwoBatteriesAllAsOneFirst) {
    auto source = fixtureSource("thinkpad-t480");
    BatteryGaugeAdapter adapter(source);
    adapter.start(3600);
    const ReadingList& readings = test::readingsOf(adapter, *source);
    // Seventeen readings: five for all batteries together (indices 0 to 4), then six for BAT0 (5
    // to 10) and six for BAT1 (11 to 16).
    ASSERT_EQ(readings.size(), 17u);
    EXPECT_EQ(readings[0].key, QStringLiteral("battery.charge"));
    // The combined charge is weighted by energy: 74.4 held out of 96 full.
    EXPECT_NEAR(readings[0].value, 74.4 / 96.0, 1e-12);
    EXPECT_EQ(readings[1].key, QStringLiteral("battery.timeToEmpty"));
    // The combined time to empty is 74.4 at 12 W, 6.2 h, which is 22320 s.
    EXPECT_NEAR(readings[1].value, 22320, 1e-6);
    EXPECT_EQ(readings[4].key, QStringLiteral("battery.discharging"));
    EXPECT_EQ(readings[4].value, 1.0) << "the T480's batteries run down";
    EXPECT_EQ(readings[5].key, QStringLiteral("battery.BAT0.charge"));
    EXPECT_EQ(readings[5].label, QStringLiteral("BAT0"));
    EXPECT_EQ(readings[11].key, QStringLiteral("battery.BAT1.charge"));
    EXPECT_EQ(readings[16].key, QStringLiteral("battery.BAT1.health"));
}

TEST(BatteryGaugeAdapterTest, AChargingBatteryDoesNotReadAsDischarging) {
    auto source = fixtureSource("dell-latitude");
    BatteryGaugeAdapter adapter(source);
    adapter.start(3600);
    const ReadingList& readings = test::readingsOf(adapter, *source);
    const auto found = std::find_if(readings.begin(), readings.end(), [](const Reading& one) {
        return one.key.endsWith(QLatin1String(".discharging"));
    });
    ASSERT_NE(found, readings.end());
    // The dell fixture is charging, so its discharging flag reads 0.
    EXPECT_EQ(found->value, 0.0) << "the low-battery alert holds off on the charger";
}

TEST(BatteryPluginTest, AWidgetOnlyWhereTheComputerHasABattery) {
    // widgetsFor makes one "battery" widget for a laptop folder, and none for a folder with only a
    // peripheral's battery or for a folder that does not exist.
    const WidgetList laptop = BatteryPluginMain::widgetsFor(fixture("thinkpad-x1"));
    ASSERT_EQ(laptop.size(), 1u);
    EXPECT_EQ(laptop[0]->id(), QStringLiteral("battery"));
    EXPECT_TRUE(BatteryPluginMain::widgetsFor(fixture("desktop-mouse")).empty())
        << "a mouse's battery makes no battery widget";
    EXPECT_TRUE(BatteryPluginMain::widgetsFor("/nonexistent").empty());
}

TEST(BatteryPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    // The widget is made only on a computer with a battery, this one or not.
    const bool here = PowerSupplyReader::hasBattery(kSystemRootFolder);
    test::GaugeModule module{VELTO_BATTERY_PLUGIN_MODULE, "BatteryGaugeAdapter",
                             "BatteryPluginMain", "battery", "Battery"};
    module.makesWidget = here;
    // checkGaugeModule is expected to return a non-null result exactly when this machine has a
    // battery.
    EXPECT_EQ(test::checkGaugeModule(module) != nullptr, here);
}

} // namespace
} // namespace velto
