#include "GPUCore/GPUMetricsSource.h"
#include "GPUFixtures.h"
#include "GPUPlugin/GPUGaugeAdapter.h"
#include "Gauges/GaugeKit/GaugeModule.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(GPUGaugeAdapterTest, DrivesOneSourceThatEveryViewShows) {
    const QString root = test::makeRootWithCards({{"card0", "42\n"}});
    auto source = std::make_shared<GPUMetricsSource>(root.toStdString(), "/nonexistent/nvml.so");
    GPUGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    adapter.start(3600);
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 42%"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("utilization"))->text(),
              QStringLiteral("Utilization  42%"));
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(GPUPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    EXPECT_TRUE(test::checkGaugeModule(
        {VELTO_GPU_PLUGIN_MODULE, "GPUGaugeAdapter", "GPUPluginMain", "gpu", "GPU"}));
}

} // namespace
} // namespace velto
