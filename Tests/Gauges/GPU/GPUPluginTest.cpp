/*
 * Checks GPUGaugeAdapter, which wraps one shared GPUMetricsSource, and the plugin module that
 * exports it. Views made by the adapter show the source's latest snapshot once Qt has processed
 * queued events. The adapter's readings list the headline figure first, then one entry per
 * reporting accelerator. Starting and stopping the adapter drives the shared source itself.
 */
#include "GPUCore/GPUMetricsSource.h"
#include "GPUFixtures.h"
#include "GPUPlugin/GPUGaugeAdapter.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

TEST(GPUGaugeAdapterTest, DrivesOneSourceThatEveryViewShows) {
    const QString root = test::makeRootWithCards({{"card0", "42\n"}});
    // The NVML path cannot load, so card0 is the only accelerator.
    auto source = std::make_shared<GPUMetricsSource>(root.toStdString(), "/nonexistent/nvml.so");
    GPUGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    adapter.start(3600);
    // View updates are delivered through the event loop, so labels show the reading only after
    // this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 42%"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("utilization"))->text(),
              QStringLiteral("Utilization  42%"));
    adapter.stop();
    // Stopping the adapter stops the source it shares with its views.
    EXPECT_FALSE(source->isRunning());
}

TEST(GPUGaugeAdapterTest, ReadingsAreTheShownFigureThenEachAcceleratorThatReports) {
    using enum ReadingUnit;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const QString root = test::makeRootWithCards({{"card0", "20\n"}, {"card1", "70\n"}});
    test::setDriver(root, "card0", "i915");
    test::setDriver(root, "card1", "amdgpu");
    auto source = std::make_shared<GPUMetricsSource>(root.toStdString(), "/nonexistent/nvml.so");
    GPUGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return menuBar->findChild<QLabel*>(QStringLiteral("value"))->text();
    };
    adapter.start(3600);
    // The headline is the busiest card's 0.7. Per-card keys follow each card's position in the
    // snapshot.
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"gpu.utilization", "GPU", 0.7, Ratio, 1.0},
                          {"gpu.0.utilization", "i915", 0.2, Ratio, 1.0},
                          {"gpu.1.utilization", "amdgpu", 0.7, Ratio, 1.0}});
    EXPECT_EQ(shown(), QStringLiteral(" 70%"));

    test::setBusyPercent(root, "card0", std::nullopt);
    source->tick();
    // With i915 gone, amdgpu moves to index 0: keys follow list position, not the card number.
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"gpu.utilization", "GPU", 0.7, Ratio, 1.0},
                          {"gpu.0.utilization", "amdgpu", 0.7, Ratio, 1.0}});

    // Nothing reports: the item shows its dash, the headline is not available.
    test::setBusyPercent(root, "card1", std::nullopt);
    source->tick();
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"gpu.utilization", "GPU", kNaN, Ratio, 1.0}});
    EXPECT_EQ(shown(), QStringLiteral("  \u2014 "));
}

TEST(GPUPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    // Checks the built module against the class, entry and identifier names the host expects.
    EXPECT_TRUE(test::checkGaugeModule(
        {VELTO_GPU_PLUGIN_MODULE, "GPUGaugeAdapter", "GPUPluginMain", "gpu", "GPU"}));
}

} // namespace
} // namespace velto
