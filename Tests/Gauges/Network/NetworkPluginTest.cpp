/*
 * Tests the network gauge plugin from the host's side. NetworkGaugeAdapter wraps one shared
 * NetworkMetricsSource built on test seams. The tests check that the adapter's start, stop, lookup
 * switch and detail view act on that source, and that its readings list the two total rates first,
 * then each interface's pair. They also check that the loaded module declares its classes and
 * roles.
 */
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"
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
    // Switched off before start(), so start() begins no lookup.
    adapter.setPublicIPLookupEnabled(false);
    adapter.start(3600);
    EXPECT_TRUE(source->isRunning());
    EXPECT_EQ(lookups, 0);
    // Switched on while running, which starts one lookup at once.
    adapter.setPublicIPLookupEnabled(true);
    EXPECT_EQ(lookups, 1);
    source->tick();
    // Lets queued signals reach their listeners before the view is made.
    QCoreApplication::processEvents();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    EXPECT_FALSE(detail->findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(detail.get()))
        << "a view made after the first snapshot shows it at once";
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(source->publicIPTimer(), nullptr);
}

TEST(NetworkGaugeAdapterTest, ReadingsAreTheTwoRatesThenBothOfEachInterface) {
    using namespace std::chrono_literals;
    using enum ReadingUnit;
    InterfaceState state{"10.0.0.2", {{"wlan0", 0, 0}, {"eth0.100", 0, 0}}};
    std::chrono::steady_clock::time_point now{100s};
    auto source = std::make_shared<NetworkMetricsSource>(
        NetworkMetricsSource::Seams{[&] { return state; }, [&] { return now; }, {}, [](auto) {}});
    NetworkGaugeAdapter adapter(source);
    adapter.start(3600);
    // start() only takes the baseline, so no rates and no readings exist yet.
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "start() reads a baseline";

    now += 2s;
    state.counters[0].rxBytes += 4000;
    state.counters[0].txBytes += 1000;
    state.counters[1].txBytes += 200;
    // Over 2 s, wlan0's 4000 down and 1000 up give 2000 and 500 B/s, eth0.100's 200 up gives 100
    // B/s, and the totals are 2000 and 600.
    source->tick();
    const NetworkSnapshot& rates = *source->latest();
    EXPECT_EQ(rates.rxBytesPerSec, 2000.0);
    EXPECT_EQ(rates.txBytesPerSec, 600.0);
    // Totals first, then interfaces in name order (eth0.100 before wlan0), download before upload
    // for each.
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"network.rx", "Download", 2000.0, BytesPerSecond},
                          {"network.tx", "Upload", 600.0, BytesPerSecond},
                          {"network.rx.eth0.100", "eth0.100 download", 0.0, BytesPerSecond},
                          {"network.tx.eth0.100", "eth0.100 upload", 100.0, BytesPerSecond},
                          {"network.rx.wlan0", "wlan0 download", 2000.0, BytesPerSecond},
                          {"network.tx.wlan0", "wlan0 upload", 500.0, BytesPerSecond}});

    // An interface that went away leaves the readings with the snapshot that drops it.
    state.counters.pop_back();
    // A second with no new bytes, so every remaining rate is zero.
    now += 1s;
    source->tick();
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"network.rx", "Download", 0.0, BytesPerSecond},
                          {"network.tx", "Upload", 0.0, BytesPerSecond},
                          {"network.rx.wlan0", "wlan0 download", 0.0, BytesPerSecond},
                          {"network.tx.wlan0", "wlan0 upload", 0.0, BytesPerSecond}});
}

TEST(NetworkPluginModuleTest, OffersItsPrincipalClassAndTheLookupSwitch) {
    // Gives the module macro, the two class names, the gauge id and title, and the roles the
    // widget must adopt.
    const std::shared_ptr<VeltoWidget> widget = test::checkGaugeModule(
        {VELTO_NETWORK_PLUGIN_MODULE, "NetworkGaugeAdapter", "NetworkPluginMain", "network",
         "Network",
         kit::AdoptsVeltoWidget | kit::AdoptsPublicIPToggleable | kit::AdoptsGaugeReadings});
    ASSERT_NE(widget, nullptr);
    // The role is found by dynamic_cast on the widget the module made.
    auto* toggle = dynamic_cast<PublicIPToggleable*>(widget.get());
    ASSERT_NE(toggle, nullptr) << "the host finds the second role at run time";
    toggle->setPublicIPLookupEnabled(false);
    EXPECT_NE(widget->detailView(), nullptr);
}

} // namespace
} // namespace velto
