#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "MemInfoText.h"
#include "RAMCore/RAMMetricsSource.h"
#include "RAMPlugin/RAMGaugeAdapter.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(RAMGaugeAdapterTest, DrivesOneSourceThatEveryViewShows) {
    test::FixtureRoot root;
    root.write(QStringLiteral("proc/meminfo"), test::memInfo({.total = 64000, .available = 48000}));
    auto source = std::make_shared<RAMMetricsSource>(root.folder());
    RAMGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    adapter.start(3600);
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 25%"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("used"))->text(),
              QStringLiteral("Used  25%"));
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(RAMPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    EXPECT_TRUE(test::checkGaugeModule(
        {VELTO_RAM_PLUGIN_MODULE, "RAMGaugeAdapter", "RAMPluginMain", "ram", "RAM"}));
}

} // namespace
} // namespace velto
