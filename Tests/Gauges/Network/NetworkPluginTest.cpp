#include "Gauges/GaugeKit/GaugeModule.h"
#include "NetworkCore/NetworkMetricsSource.h"
#include "NetworkPlugin/NetworkGaugeAdapter.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(NetworkGaugeAdapterTest, ForwardsEverythingToItsOneSource) {
    int lookups = 0;
    auto source = std::make_shared<NetworkMetricsSource>(
        NetworkMetricsSource::Seams{[] { return InterfaceState{}; },
                                    {},
                                    {},
                                    [&](NetworkMetricsSource::LookupCompletion) { ++lookups; }});
    NetworkGaugeAdapter adapter(source);
    adapter.setPublicIPLookupEnabled(false);
    adapter.start(3600);
    EXPECT_TRUE(source->isRunning());
    EXPECT_EQ(lookups, 0);
    adapter.setPublicIPLookupEnabled(true);
    EXPECT_EQ(lookups, 1);
    source->tick();
    QCoreApplication::processEvents();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    EXPECT_FALSE(detail->findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(detail.get()))
        << "a view made after the first snapshot shows it at once";
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(source->publicIPTimer(), nullptr);
}

TEST(NetworkPluginModuleTest, OffersItsPrincipalClassAndTheLookupSwitch) {
    const std::shared_ptr<VeltoWidget> widget = test::checkGaugeModule(
        {VELTO_NETWORK_PLUGIN_MODULE, "NetworkGaugeAdapter", "NetworkPluginMain", "network",
         "Network", kit::AdoptsVeltoWidget | kit::AdoptsPublicIPToggleable});
    ASSERT_NE(widget, nullptr);
    auto* toggle = dynamic_cast<PublicIPToggleable*>(widget.get());
    ASSERT_NE(toggle, nullptr) << "the host finds the second role at run time";
    toggle->setPublicIPLookupEnabled(false);
    EXPECT_NE(widget->detailView(), nullptr);
}

} // namespace
} // namespace velto
