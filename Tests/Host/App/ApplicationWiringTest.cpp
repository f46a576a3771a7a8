#include "App/ApplicationWiring.h"

#include "Plugins/PluginLoader.h"
#include "ReadingGauges.h"
#include "Settings/SettingsWindow.h"
#include "Settings/UpdatesSection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

class QuietWidget final : public VeltoWidget {
public:
    QString id() const override { return QStringLiteral("cpu"); }
    QString displayName() const override { return QStringLiteral("CPU"); }
    void start(double) override { ++starts; }
    void stop() override {}
    std::unique_ptr<QWidget> menuBarView() override {
        return std::make_unique<QLabel>(QStringLiteral("CPU 5%"));
    }
    std::unique_ptr<QWidget> detailView() override { return std::make_unique<QLabel>(); }
    int starts = 0;
};

/// Both places of start-up in a smoke-test run (or a normal one) over @p defaults, with
/// @p widgets loaded.
void startSmokeTest(StartupContext& context, platform::UserDefaults& defaults, PluginLoader& loader,
                    WidgetList widgets, bool isSmokeTest = true) {
    context.isSmokeTest = isSmokeTest;
    context.defaults = &defaults;
    ApplicationWiring::prepareSettings(context);
    context.loader = &loader;
    context.userDirectory = test::makeTempFolder(QStringLiteral("plugins"));
    context.widgets = std::move(widgets);
    ApplicationWiring::presentApplication(context);
}

QDBusReply<QList<ServedReading>> ask() {
    return QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(ReadingsBus::kServiceName, ReadingsBus::kObjectPath,
                                       ReadingsBus::kInterface, ReadingsBus::kGetMethod),
        QDBus::BlockWithGui, 5000);
}

QStringList keysOf(const QList<ServedReading>& readings) {
    QStringList keys;
    for (const ServedReading& reading : readings)
        keys.append(reading.key);
    return keys;
}

} // namespace

// On the application's own status bar: the second place of start-up in a smoke-test run.
TEST(ApplicationWiringTest, TheStatusBarTheDelegateAndTheWatcherComeUpInOrder) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.wiring"));
    PluginLoader loader(defaults);
    const auto widget = std::make_shared<QuietWidget>();
    StartupContext context;
    startSmokeTest(context, defaults, loader, {widget});
    ASSERT_TRUE(context.statusBar && context.reopenDelegate && context.watcher);
    EXPECT_EQ(context.updateControls, nullptr) << "a smoke-test run has no updater";
    EXPECT_EQ(context.statusBar->widgets().size(), 1u);
    EXPECT_EQ(widget->starts, 1);
    EXPECT_TRUE(context.watcher->isWatching());
    EXPECT_EQ(context.watcher->directory(), context.userDirectory);

    // Opening velto again shows the settings window, also when it is open already.
    EXPECT_TRUE(context.reopenDelegate->applicationShouldHandleReopen(false));
    SettingsWindow* window = context.statusBar->settingsWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->findChild<UpdatesSection*>(), nullptr);
    EXPECT_TRUE(context.reopenDelegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(context.statusBar->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

// Alerts watch the status bar's readings, off until the user turns them on; "Open velto"
// on a notification opens the settings window.
TEST(ApplicationWiringTest, AlertsComeUpOffAndOpenTheSettingsWhenAsked) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.wiring.alerts"));
    PluginLoader loader(defaults);
    StartupContext context;
    startSmokeTest(context, defaults, loader, {std::make_shared<QuietWidget>()});
    ASSERT_TRUE(context.alerts && context.alertNotifier);
    EXPECT_FALSE(context.alerts->isEnabled());
    EXPECT_EQ(context.statusBar->settingsWindow(), nullptr);
    Q_EMIT context.alerts->openRequested();
    ASSERT_NE(context.statusBar->settingsWindow(), nullptr);
    EXPECT_TRUE(context.statusBar->settingsWindow()->isVisible());
}

// The master switch and each reading's rule follow what the settings store holds, also
// when it changes while velto runs.
TEST(ApplicationWiringTest, AlertsFollowTheSettingsStore) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.wiring.alert-settings"));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("alerts.notify"), true));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("alert.cpu.total.warning"), 0.7));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("alert.cpu.total.duration"), 5.0));
    PluginLoader loader(defaults);
    const auto cpu = test::readingGauge("cpu", {test::reading("cpu.total", "CPU", 0.2)});
    StartupContext context;
    startSmokeTest(context, defaults, loader, {cpu});
    ASSERT_TRUE(context.alerts);
    EXPECT_TRUE(context.alerts->isEnabled());
    cpu->set(0.3);
    QCoreApplication::processEvents();
    const QString key = QStringLiteral("cpu.total");
    EXPECT_TRUE(context.alerts->rule(key).enabled);
    EXPECT_EQ(context.alerts->rule(key).warning, 0.7);
    EXPECT_EQ(context.alerts->rule(key).duration, 5.0);

    // What the Alerts tab stores reaches the monitor on the next turn of the loop.
    context.settings->setAlertWarning(key, 0.6);
    context.settings->setAlertEnabled(key, false);
    QCoreApplication::processEvents();
    cpu->set(0.3);
    QCoreApplication::processEvents();
    EXPECT_EQ(context.alerts->rule(key).warning, 0.6);
    EXPECT_FALSE(context.alerts->rule(key).enabled);
    context.settings->setAlertsNotify(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(context.alerts->isEnabled());
}

TEST(SettingsStartup, PrepareSettingsMigratesAndThenOpensTheStoreOnTheChosenDomain) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.velto"), test::makeTempFolder());
    ASSERT_TRUE(defaults.setValue(QStringLiteral("NSStatusItem Preferred Position Item-0"), 120));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("refreshInterval"), 2.5));
    StartupContext context;
    ApplicationWiring::prepareSettings(context);
    EXPECT_EQ(context.settings, nullptr) << "no domain, no store, no crash";

    context.defaults = &defaults;
    ApplicationWiring::prepareSettings(context);
    ASSERT_NE(context.settings, nullptr);
    EXPECT_EQ(&context.settings->defaults(), &defaults);
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              QJsonObject({{QStringLiteral("refreshInterval"), 2.5},
                           {QStringLiteral("statusItemNamesMigrated"), true}}));
}

// The readings service as start-up wires it: what the status bar records, of the widgets it
// shows, with the alert monitor's levels, asked over the test's own session bus.
TEST(ReadingsWiring, ServesTheRecordedReadingsOfShownWidgetsOnly) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    platform::UserDefaults defaults(QStringLiteral("org.velto.readings-wiring"));
    defaults.setValue(QStringLiteral("widget.ram.enabled"), false);
    PluginLoader loader(defaults);
    const auto cpu = test::readingGauge("cpu", {test::reading("cpu.total", "CPU", 0.25)});
    const auto gpu = test::readingGauge("gpu", {test::reading("gpu.utilization", "GPU", 0.5)});
    const auto ram = test::readingGauge(
        "ram", {test::reading("ram.used", "Memory", 1024, ReadingUnit::Bytes, 4096)});
    StartupContext context;
    startSmokeTest(context, defaults, loader, {cpu, gpu, ram}, false);
    ASSERT_TRUE(context.readingsService && context.readingsService->isRegistered())
        << context.readingsService->problem().toStdString();

    // Before a gauge's first change notice there is nothing recorded to serve.
    EXPECT_TRUE(ask().value().isEmpty());

    cpu->set(0.75);
    gpu->set(0.5);
    ram->set(2048);
    QList<ServedReading> served = ask().value();
    // The switched-off memory widget is not shown, so its readings are no current ones.
    EXPECT_EQ(keysOf(served), (QStringList{"cpu.total", "gpu.utilization"}));
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(served.front(), (ServedReading{"cpu.total", "CPU", 0.75, "ratio", "normal"}));

    // What a gauge records next is what the next call answers.
    cpu->set(0.5);
    EXPECT_EQ(ask().value().value(0).value, 0.5);
}

TEST(ReadingsWiring, ASmokeTestRunOffersNothingOnTheBus) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.readings-wiring-smoke"));
    PluginLoader loader(defaults);
    StartupContext context;
    startSmokeTest(context, defaults, loader, {test::readingGauge("cpu", {})});
    EXPECT_EQ(context.readingsService, nullptr);
}

// The Prometheus text as start-up wires it: what the status bar records of the widgets it
// shows, following the settings while velto runs.
TEST(MetricsWiring, ServesTheRecordedReadingsAndFollowsTheSettingsLive) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.metrics-wiring"));
    defaults.setValue(QStringLiteral("widget.ram.enabled"), false);
    PluginLoader loader(defaults);
    const auto cpu = test::readingGauge("cpu", {test::reading("cpu.total", "CPU", 0.25)});
    const auto ram = test::readingGauge(
        "ram", {test::reading("ram.used", "Memory", 1024, ReadingUnit::Bytes, 4096)});
    StartupContext context;
    startSmokeTest(context, defaults, loader, {cpu, ram}, false);
    ASSERT_TRUE(context.metrics);
    EXPECT_FALSE(context.metrics->isServing()) << "off until the user turns it on";

    const QString folder = test::makeTempFolder(QStringLiteral("textfile"));
    context.settings->setMetricsTextfileDirectory(folder);
    context.settings->setMetricsEnabled(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Port 9101 may be taken on this machine; either way the window learns which.
    EXPECT_TRUE(context.metrics->isServing() || !context.metrics->listenProblem().isEmpty());

    cpu->set(0.75);
    ram->set(2048);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return context.metrics->text().contains("\nvelto_cpu_usage_ratio 0.75\n"); }, 3000))
        << context.metrics->text().toStdString();
    EXPECT_FALSE(context.metrics->text().contains("velto_ram_")) << "a switched-off widget";
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/velto.prom")))
        << context.metrics->textfileProblem().toStdString();

    context.settings->setMetricsEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(context.metrics->isServing());
}

TEST(MetricsWiring, ASmokeTestRunServesNothing) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.metrics-wiring-smoke"));
    defaults.setValue(QStringLiteral("metrics.enabled"), true);
    PluginLoader loader(defaults);
    StartupContext context;
    startSmokeTest(context, defaults, loader, {test::readingGauge("cpu", {})});
    EXPECT_EQ(context.metrics, nullptr);
}
