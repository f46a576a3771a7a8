/*
 * Drives the Prometheus section of the settings window as a user would and checks three links:
 * edits land in the settings store, the metrics service follows the store and serves or writes
 * accordingly, and failures show in the section's status line. The fixture wires the service to
 * the store before it builds the view, so every store change reaches the service, whether it comes
 * from the section or is set directly by a test. A last test feeds tick charges into the ledger
 * and reads the diagnostics view's per-plugin cost rows and its time formatting.
 */
#include "Settings/MetricsSection.h"

#include "Metrics/MetricsService.h"
#include "Plugins/PluginLoader.h"
#include "Settings/DiagnosticsView.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <VeltoPluginKit/TickLedger.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

/// The settings window's content with the Prometheus section, over a service that
/// follows the store as start-up wires it.
class MetricsSectionTest : public testing::Test {
protected:
    // Applies the store's metrics values once so the service starts in the store's state, then
    // registers the same lambda to run on every later store change.
    MetricsSectionTest() {
        const auto follow = [this] {
            metrics.apply({settings.metricsEnabled(), settings.metricsAddress(),
                           settings.metricsPort(), settings.metricsTextfileDirectory(), 1.0});
        };
        follow();
        settings.onChange(&metrics, follow);
        view = std::make_unique<SettingsView>(settings, WidgetList{}, loader, nullptr, [] {});
        view->showMetrics(metrics);
        section = view->metricsSection();
    }

    static void settle() { QTest::qWait(20); }
    /// Clicks @p box on its indicator, where a person would.
    static void click(QCheckBox* box) {
        // x = 8 targets the left edge, where the check box's indicator sits, at half the box's
        // height.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    void showTab(QWidget* tab) {
        view->setCurrentWidget(tab);
        view->resize(460, 300);
        view->show();
        settle();
    }

    platform::UserDefaults defaults{QStringLiteral("org.velto.metrics-section")};
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    MetricsService metrics{[] { return std::vector<MetricsExposition::Reading>(); }};
    std::unique_ptr<SettingsView> view;
    MetricsSection* section = nullptr;
};

} // namespace

TEST_F(MetricsSectionTest, EditsGoToTheStoreAndTheEndpointFollows) {
    ASSERT_NE(section, nullptr);
    // A second showMetrics call must not add a second section; the index check below holds only if
    // there is one.
    view->showMetrics(metrics);
    EXPECT_EQ(view->indexOf(section), view->indexOf(view->diagnosticsView()) - 1)
        << "one section, just before Diagnostics";
    EXPECT_FALSE(section->enabledSwitch()->isChecked());
    EXPECT_EQ(section->portField()->value(), 9101);
    EXPECT_EQ(section->addressField()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(section->clearFolderButton()->isEnabled());
    showTab(section);

    // Listening on port 0 lets the system pick a free port, and closing the server frees that port
    // for the endpoint to bind.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const int port = probe.serverPort();
    probe.close();
    section->portField()->setValue(port);
    // The signal is emitted by hand, as leaving the field would emit it, so that the section
    // commits the value. The port is set before the switch is clicked, so the endpoint binds it
    // when it starts.
    Q_EMIT section->portField()->editingFinished();
    click(section->enabledSwitch());
    settle();
    EXPECT_TRUE(settings.metricsEnabled());
    EXPECT_EQ(settings.metricsPort(), port);
    EXPECT_TRUE(metrics.isServing());
    EXPECT_EQ(section->statusLine()->text(),
              QStringLiteral("Serving http://127.0.0.1:%1/metrics").arg(port));

    const QString folder = test::makeTempFolder(QStringLiteral("textfile"));
    // Replaces the folder dialog with a function that answers at once, so no real chooser opens.
    section->askForFolder = [&](QWidget*, const QString&) { return folder; };
    QTest::mouseClick(section->chooseFolderButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(settings.metricsTextfileDirectory(), folder);
    EXPECT_EQ(section->folderField()->text(), folder);
    // Choosing the folder causes exactly one textfile write by the service.
    EXPECT_EQ(metrics.writes(), 1);
    // A cancelled chooser keeps the folder.
    section->askForFolder = [](QWidget*, const QString&) { return QString(); };
    QTest::mouseClick(section->chooseFolderButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(settings.metricsTextfileDirectory(), folder);
    QTest::mouseClick(section->clearFolderButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(settings.metricsTextfileDirectory().isEmpty());
    EXPECT_FALSE(section->clearFolderButton()->isEnabled());

    click(section->enabledSwitch());
    settle();
    EXPECT_FALSE(metrics.isServing());
    EXPECT_TRUE(section->statusLine()->isHidden());
}

TEST_F(MetricsSectionTest, WhatCannotBeServedOrWrittenIsShownNeverSilent) {
    // Holding the configured port makes the bind fail, and the missing folder makes the textfile
    // write fail, so both problems must appear in one status line.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::LocalHost), 0));
    settings.setMetricsPort(holder.serverPort());
    settings.setMetricsTextfileDirectory(QStringLiteral("/nonexistent/textfile"));
    settings.setMetricsEnabled(true);
    showTab(section);
    EXPECT_FALSE(metrics.isServing());
    const QString shown = section->statusLine()->text();
    EXPECT_TRUE(section->statusLine()->isVisible());
    EXPECT_TRUE(shown.contains(QString::number(holder.serverPort()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("/nonexistent/textfile"))) << shown.toStdString();
    view->grab().save(test::renderPath(QStringLiteral("settings-prometheus-problems.png")));

    // A typed address that is none: said so, and nothing binds.
    holder.close();
    // The holder is closed first, so the port is free and the address is the only remaining reason
    // nothing serves; the store keeps the text exactly as typed.
    section->addressField()->setText(QStringLiteral("localhost:9101"));
    Q_EMIT section->addressField()->editingFinished();
    settle();
    EXPECT_EQ(settings.metricsAddress(), QStringLiteral("localhost:9101"));
    EXPECT_FALSE(metrics.isServing());
    EXPECT_TRUE(section->statusLine()->text().contains(QStringLiteral("not an IP address")));
}

TEST_F(MetricsSectionTest, DiagnosticsListEachPluginsTickTimeOverTheLastMinute) {
    // Both accounts are created and sampled before any charge, so after the second sample each row
    // shows only what was charged in between.
    TickLedger::account(QStringLiteral("CPUGauge.bundle"));
    TickLedger::account(QStringLiteral("RAMGauge.bundle"));
    metrics.sampleTickAccounts();
    TickLedger::account(QStringLiteral("CPUGauge.bundle"))->charge(12'345'678);
    TickLedger::account(QStringLiteral("RAMGauge.bundle"))->charge(420'000);
    metrics.sampleTickAccounts();
    showTab(view->diagnosticsView());
    const QStringList rows = view->diagnosticsView()->tickCostRows();
    // A charge of 12,345,678 shows as 12.3 ms and one of 420,000 as 0.42 ms.
    EXPECT_TRUE(rows.contains(QStringLiteral("CPUGauge.bundle: 12.3 ms")))
        << rows.join(';').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("RAMGauge.bundle: 0.42 ms")));
    view->grab().save(test::renderPath(QStringLiteral("settings-diagnostics-tick-costs.png")));

    // tickCostText turns negative input into 0 ms, rounds 9,999,000 to 10.00 ms and switches to
    // seconds for 1,250,000,000.
    EXPECT_EQ(DiagnosticsView::tickCostText(0), QStringLiteral("0 ms"));
    EXPECT_EQ(DiagnosticsView::tickCostText(-5), QStringLiteral("0 ms"));
    EXPECT_EQ(DiagnosticsView::tickCostText(9'999'000), QStringLiteral("10.00 ms"));
    EXPECT_EQ(DiagnosticsView::tickCostText(1'250'000'000), QStringLiteral("1.25 s"));
}
