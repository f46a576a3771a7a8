#include "CPUCore/CPUMetricsSource.h"
#include "CPUPlugin/CPUGaugeAdapter.h"
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/GaugeModule.h"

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

    adapter.start(3600);
    EXPECT_TRUE(source->isRunning());
    source->tick();
    root.write(stat, "cpu 0\ncpu0 3 0 0 1\n");
    source->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 75%"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("total"))->text(),
              QStringLiteral("Total  75%"));

    adapter.start(3600); // a new interval restarts the run: the next tick is a baseline
    root.write(stat, "cpu 0\ncpu0 3 0 0 5\n");
    source->tick();
    EXPECT_DOUBLE_EQ(source->latest()->totalUsage, 0.75);
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(CPUPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    EXPECT_TRUE(test::checkGaugeModule(
        {VELTO_CPU_PLUGIN_MODULE, "CPUGaugeAdapter", "CPUPluginMain", "cpu", "CPU"}));
}

} // namespace
} // namespace velto
