/*
 * Tests the menu bar and detail views of the network gauge against a NetworkMetricsSource fed by
 * FakeNetwork, finding widgets by object name. A view shows zeros or a waiting label until the
 * source publishes its first snapshot. After that it shows formatted rates, the local and public
 * address and, in the detail view, one row per interface. render() saves an image of each state.
 * Views redraw on the next turn of the event loop, so every change is followed by processEvents()
 * before the checks.
 */
#include "Gauges/GaugeKit/ViewTestParts.h"
#include "NetworkCore/NetworkDetailView.h"
#include "NetworkCore/NetworkMenuBarView.h"
#include "NetworkCore/NetworkMetricsSource.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::render;

using namespace std::chrono_literals;

// A source whose readings and lookups the test makes up; each show() is one interval
// of exactly one second.
struct FakeNetwork {
    InterfaceState reading;
    std::chrono::steady_clock::time_point now{1s};
    std::vector<NetworkMetricsSource::LookupCompletion> lookups;
    std::shared_ptr<NetworkMetricsSource> source = std::make_shared<NetworkMetricsSource>(
        NetworkMetricsSource::Seams{[this] { return reading; },
                                    [this] { return now; },
                                    {},
                                    [this](NetworkMetricsSource::LookupCompletion done) {
                                        lookups.push_back(std::move(done));
                                    }});

    void show(std::optional<std::string> local, std::vector<InterfaceCounters> before,
              std::vector<InterfaceCounters> after) {
        // start() reads the before counters as the baseline and the tick one second later reads
        // after, so each rate equals its byte difference.
        reading = {local, std::move(before)};
        source->start(3600);
        reading = {local, std::move(after)};
        now += 1s;
        source->tick();
        QCoreApplication::processEvents(); // views redraw on the next turn of the loop
    }
};

// Finds the row widget by name, then its label; a missing row fails the test and yields an empty
// string.
QString text(const QWidget& view, const QString& row,
             const QString& child = QStringLiteral("value")) {
    const auto* owner = view.findChild<QWidget*>(row);
    EXPECT_NE(owner, nullptr) << row.toStdString();
    const auto* label = owner ? owner->findChild<QLabel*>(child) : nullptr;
    return label ? label->text() : QString();
}

bool shown(const QWidget& view, const QString& name) {
    const auto* widget = view.findChild<QWidget*>(name);
    // Visibility is judged relative to the view, so the check works without the window on screen.
    return widget != nullptr && widget->isVisibleTo(&view);
}

TEST(NetworkMenuBarViewTest, TwoRateRowsZeroBeforeTheFirstSnapshot) {
    FakeNetwork network;
    NetworkMenuBarView view(network.source);
    // Rate text is padded to 11 characters.
    EXPECT_EQ(text(view, QStringLiteral("download")), QStringLiteral("  0.0 B/s  "));
    EXPECT_EQ(text(view, QStringLiteral("upload")), QStringLiteral("  0.0 B/s  "));
    render(view, "network-menubar-waiting.png");

    network.show("10.0.0.2", {{"eth0", 0, 0}}, {{"eth0", 1536, 5 * 1024 * 1024}});
    // 1536 bytes in one second over 1024 is 1.5 KB/s; 5 * 1024 * 1024 bytes is 5.0 MB/s.
    EXPECT_EQ(text(view, QStringLiteral("download")), QStringLiteral("  1.5 KB/s "));
    EXPECT_EQ(text(view, QStringLiteral("upload")), QStringLiteral("  5.0 MB/s "));
    const auto* value = view.findChild<QWidget*>(QStringLiteral("download"))
                            ->findChild<QLabel*>(QStringLiteral("value"));
    // A short value must measure as wide as a long one in the label's font.
    EXPECT_EQ(value->fontMetrics().horizontalAdvance(QStringLiteral("  1.5 KB/s ")),
              value->fontMetrics().horizontalAdvance(QStringLiteral("999.9 GB/s ")))
        << "rates keep one width";
    render(view, "network-menubar.png");
}

TEST(NetworkDetailViewTest, WaitingThenRatesAddressesAndInterfacesInNameOrder) {
    FakeNetwork network;
    NetworkDetailView view(network.source);
    EXPECT_EQ(view.width(), 260);
    EXPECT_TRUE(shown(view, QStringLiteral("waiting")));
    EXPECT_FALSE(shown(view, QStringLiteral("details")));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("waiting"))->text(),
              QString::fromUtf8("Waiting for data\xE2\x80\xA6"));
    render(view, "network-detail-waiting.png");

    // gone is only in the before reading and new0 only in the after reading; only interfaces in
    // both get rows.
    network.show("192.168.1.10", {{"eth2", 0, 0}, {"eth10", 0, 0}, {"wlan0", 0, 0}, {"gone", 0, 0}},
                 {{"wlan0", 0, 0}, {"eth10", 2048, 1024}, {"eth2", 100, 0}, {"new0", 5, 5}});
    // Finishes the lookup begun at start() by hand.
    network.lookups.at(0)("203.0.113.7");
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(view, QStringLiteral("waiting")));
    EXPECT_EQ(text(view, QStringLiteral("download")), QStringLiteral("  2.1 KB/s "));
    EXPECT_EQ(text(view, QStringLiteral("download"), QStringLiteral("label")),
              QStringLiteral("Download"));
    EXPECT_EQ(text(view, QStringLiteral("upload")), QStringLiteral("  1.0 KB/s "));
    EXPECT_EQ(text(view, QStringLiteral("localIP")), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(text(view, QStringLiteral("publicIP")), QStringLiteral("203.0.113.7"));
    EXPECT_TRUE(shown(view, QStringLiteral("refresh")));

    // Takes the direct children of the interfaces container in child order.
    QStringList order;
    for (const QWidget* row : view.findChild<QWidget*>(QStringLiteral("interfaces"))
                                  ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        order << row->findChild<QLabel*>(QStringLiteral("label"))->text();
    }
    // Plain string order puts eth10 before eth2.
    EXPECT_EQ(order, (QStringList{QStringLiteral("eth10"), QStringLiteral("eth2"),
                                  QStringLiteral("wlan0")}));
    // The interface row sums both directions: 2048 + 1024 = 3072 bytes in one second, 3.0 KB/s.
    EXPECT_EQ(text(view, QStringLiteral("interface:eth10")), QStringLiteral("  3.0 KB/s "));
    EXPECT_EQ(text(view, QStringLiteral("interface:wlan0")), QStringLiteral("  0.0 B/s  "));
    render(view, "network-detail.png");

    view.findChild<QPushButton*>(QStringLiteral("refresh"))->click();
    EXPECT_EQ(network.lookups.size(), 2u) << "the button asks for a lookup";
    view.findChild<QPushButton*>(QStringLiteral("refresh"))->click();
    EXPECT_EQ(network.lookups.size(), 2u) << "not while one is in flight";
}

TEST(NetworkDetailViewTest, PublicAddressRowFollowsTheLookupSetting) {
    FakeNetwork network;
    NetworkDetailView view(network.source);
    // No local address and no finished lookup both read unavailable.
    network.show(std::nullopt, {{"eth0", 0, 0}}, {{"eth0", 0, 0}});
    EXPECT_EQ(text(view, QStringLiteral("localIP")), QStringLiteral("unavailable"));
    EXPECT_EQ(text(view, QStringLiteral("publicIP")), QStringLiteral("unavailable"));
    EXPECT_TRUE(shown(view, QStringLiteral("refresh")));
    render(view, "network-detail-no-address.png");

    // Turning the lookup off changes the public row's text and hides refresh.
    network.source->setPublicIPLookupEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(view, QStringLiteral("publicIP")), QStringLiteral("lookup off"));
    EXPECT_FALSE(shown(view, QStringLiteral("refresh")));
    render(view, "network-detail-lookup-off.png");
}

} // namespace
} // namespace velto
