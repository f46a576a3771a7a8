/*
 * Checks SensorsGaugeAdapter over a SensorsMetricsSource. Its readings come from the latest
 * snapshot: the headline first, then every other sensor keyed "sensors.<chip key>.<sensor key>"
 * with a caption, unit and critical value. The readings and the menu bar view follow each tick,
 * and the module test checks that a widget is offered only where a temperature can be read.
 */
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"
#include "SensorsCore/SensorsMetricsSource.h"
#include "SensorsPlugin/SensorsGaugeAdapter.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

// Marks an expected reading with no critical value.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

TEST(SensorsGaugeAdapterTest, ReadingsAreTheSnapshotsFiguresHeadlineFirst) {
    auto source = std::make_shared<SensorsMetricsSource>(std::string(VELTO_HWMON_FIXTURES) +
                                                         "/coretemp-desktop");
    SensorsGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    // Before start there is no snapshot, so there are no readings.
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "nothing read yet";
    adapter.start(3600);
    // The menu bar view changes only once queued events run, which processEvents lets happen.
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(),
              QStringLiteral("45\u00b0C"));
    using enum ReadingUnit;
    // The headline, package_id_0, moves to the front; the rest follow in chip order, acpitz before
    // the coretemp cores.
    test::expectReadings(
        test::readingsOf(adapter, *source),
        {{"sensors.coretemp.package_id_0", "Package id 0", 45, DegreesCelsius, 100},
         {"sensors.acpitz.temp1", "Temperature 1", 27.8, DegreesCelsius, 119},
         {"sensors.coretemp.core_0", "Core 0", 43, DegreesCelsius, 100},
         {"sensors.coretemp.core_1", "Core 1", 44, DegreesCelsius, 100},
         {"sensors.coretemp.core_2", "Core 2", 41, DegreesCelsius, 100},
         {"sensors.coretemp.core_3", "Core 3", 46, DegreesCelsius, 100}});
    adapter.stop();
    // Stopping the adapter also stops the source it shares.
    EXPECT_FALSE(source->isRunning());
}

TEST(SensorsGaugeAdapterTest, ReadingsFollowEachTickAsTheViewsDo) {
    test::FixtureRoot root;
    const auto write = [&](const char* file, const char* text) {
        root.write(QStringLiteral("sys/class/hwmon/") + QLatin1String(file), text);
    };
    write("hwmon0/name", "thinkpad\n");
    write("hwmon0/fan1_input", "2712\n");
    write("hwmon0/temp1_input", "48000\n");
    write("hwmon1/name", "nvme\n");
    write("hwmon1/temp1_label", "Composite\n");
    write("hwmon1/temp1_input", "51000\n");
    auto source = std::make_shared<SensorsMetricsSource>(root.folder());
    SensorsGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    adapter.start(3600);
    using enum ReadingUnit;
    // The nvme composite at 51 is hotter than the thinkpad's 48, so it is the headline and comes
    // first; within the thinkpad chip the temperature comes before the fan.
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"sensors.nvme.composite", "Composite", 51, DegreesCelsius, kNone},
                          {"sensors.thinkpad.temp1", "Temperature 1", 48, DegreesCelsius, kNone},
                          {"sensors.thinkpad.fan1", "Fan 1", 2712, RevolutionsPerMinute, kNone}});

    // The drive's read fails: the hottest left is the headline, in the status item too.
    write("hwmon1/temp1_input", "");
    write("hwmon0/fan1_input", "2900\n");
    source->tick();
    QCoreApplication::processEvents();
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"sensors.thinkpad.temp1", "Temperature 1", 48, DegreesCelsius, kNone},
                          {"sensors.thinkpad.fan1", "Fan 1", 2900, RevolutionsPerMinute, kNone}});
    // With the drive gone, the thinkpad's 48 is the hottest temperature left.
    EXPECT_EQ(source->latest()->headlineCelsius(), 48.0);
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(),
              QStringLiteral("48\u00b0C"));

    write("hwmon0/temp1_input", "");
    source->tick();
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"sensors.thinkpad.fan1", "Fan 1", 2900, RevolutionsPerMinute, kNone}});
    // Only a fan remains, so the snapshot has no headline at all.
    EXPECT_FALSE(source->latest()->headline) << "a fan is never the headline";
}

TEST(SensorsPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    // The widget is made only on a machine with a temperature it can read, this one or not.
    const bool here = HwmonReader::hasTemperature(kSystemRootFolder);
    test::GaugeModule module{VELTO_SENSORS_PLUGIN_MODULE, "SensorsGaugeAdapter",
                             "SensorsPluginMain", "sensors", "Sensors"};
    module.makesWidget = here;
    // checkGaugeModule returns non-null only when the module made its widget.
    EXPECT_EQ(test::checkGaugeModule(module) != nullptr, here);
}

} // namespace
} // namespace velto
