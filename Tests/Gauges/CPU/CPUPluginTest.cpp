/*
 * Checks the CPU gauge adapter against a CPUMetricsSource that reads a fixture proc/stat: the
 * adapter's id, name and two views, how its start and stop drive the one shared source, and the
 * readings it reports. Each test writes counter text into the fixture root, calls tick by hand,
 * then pumps the Qt event loop before reading view labels, because the views redraw on a later
 * turn of the loop. The first tick after a start is only a baseline, and usage comes from the
 * change in counters between two ticks. The last test checks that the plugin module offers its
 * class and identity to the host.
 */
#include "CPUCore/CPUMetricsSource.h"
#include "CPUPlugin/CPUGaugeAdapter.h"
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(CPUGaugeAdapterTest, DrivesOneSourceThatEveryViewShows) {
    test::FixtureRoot root;
    const QString stat = QStringLiteral("proc/stat");
    root.write(stat, "cpu 0\ncpu0 0 0 0 0\n");
    auto source = std::make_shared<CPUMetricsSource>(root.folder());
    CPUGaugeAdapter adapter(source);
    EXPECT_EQ(adapter.id(), QStringLiteral("cpu"));
    EXPECT_EQ(adapter.displayName(), QStringLiteral("CPU"));
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const std::unique_ptr<QWidget> detail = adapter.detailView();

    // Starting through the adapter runs the shared source, which the two views made above observe.
    adapter.start(3600);
    EXPECT_TRUE(source->isRunning());
    source->tick();
    // From the baseline 0 0 0 0 to 3 0 0 1, three of the four new ticks are user time, so the
    // usage is 3 / 4 = 75%, padded to four characters as " 75%".
    root.write(stat, "cpu 0\ncpu0 3 0 0 1\n");
    source->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 75%"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("total"))->text(),
              QStringLiteral("Total  75%"));

    adapter.start(3600); // a new interval restarts the run: the next tick is a baseline
    root.write(stat, "cpu 0\ncpu0 3 0 0 5\n");
    source->tick();
    // Measured against the earlier counters 3 0 0 1, this tick would give 0 busy out of 4. Because
    // latest still holds 0.75, the tick was taken as a baseline and made no snapshot.
    EXPECT_DOUBLE_EQ(source->latest()->totalUsage, 0.75);
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(CPUGaugeAdapterTest, ReadingsAreTheTotalThenEachCoreOfTheSnapshotShown) {
    using enum ReadingUnit;
    test::FixtureRoot root;
    const QString stat = QStringLiteral("proc/stat");
    root.write(stat, "cpu 0\ncpu0 0 0 0 0\ncpu1 0 0 0 0\ncpu2 0 0 0 0\n");
    auto source = std::make_shared<CPUMetricsSource>(root.folder());
    CPUGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    adapter.start(3600);
    source->tick();
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "a baseline is no snapshot";

    // user nice system idle: 3 of 4 ticks busy, 1 of 4, none.
    root.write(stat, "cpu 0\ncpu0 3 0 0 1\ncpu1 0 0 1 3\ncpu2 0 0 0 4\n");
    // The deltas are: cpu0 has 3 user ticks of 4, cpu1 has 1 system tick of 4, and cpu2 has none.
    // The total is 4 busy out of 12 ticks, which is 1/3.
    source->tick();
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"cpu.total", "CPU", 1.0 / 3.0, Ratio, 1.0},
                          {"cpu.core.0", "Core 1", 0.75, Ratio, 1.0},
                          {"cpu.core.1", "Core 2", 0.25, Ratio, 1.0},
                          {"cpu.core.2", "Core 3", 0.0, Ratio, 1.0}});
    EXPECT_EQ(test::readingsOf(adapter, *source)[0].value, source->latest()->totalUsage);
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 33%"))
        << "the headline is what the status item shows";

    // cpu1 goes offline: the readings follow the snapshot's processors.
    root.write(stat, "cpu 0\ncpu0 3 0 0 5\ncpu2 2 0 0 6\n");
    // Against the previous text, cpu0 gains only idle ticks (0 of 4) and cpu2 gains 2 user ticks
    // of 4 (0.5). cpu2 now takes key cpu.core.1 and label Core 2, so keys and labels count
    // positions in the snapshot, not kernel processor numbers.
    source->tick();
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"cpu.total", "CPU", 0.25, Ratio, 1.0},
                          {"cpu.core.0", "Core 1", 0.0, Ratio, 1.0},
                          {"cpu.core.1", "Core 2", 0.5, Ratio, 1.0}});
}

TEST(CPUPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    // The fields are the built module, the principal class, the entry point name, the gauge id and
    // the display name.
    EXPECT_TRUE(test::checkGaugeModule(
        {VELTO_CPU_PLUGIN_MODULE, "CPUGaugeAdapter", "CPUPluginMain", "cpu", "CPU"}));
}

} // namespace
} // namespace velto
