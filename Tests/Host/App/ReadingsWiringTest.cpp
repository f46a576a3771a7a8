// The readings service as start-up wires it: what the status bar records, of the widgets
// it shows, with the alert monitor's levels, asked over the test's own session bus.

#include "App/ApplicationWiring.h"
#include "Plugins/PluginLoader.h"
#include "ReadingGauges.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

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

void start(StartupContext& context, platform::UserDefaults& defaults, PluginLoader& loader,
           WidgetList widgets, bool isSmokeTest) {
    context.isSmokeTest = isSmokeTest;
    context.defaults = &defaults;
    ApplicationWiring::prepareSettings(context);
    context.loader = &loader;
    context.userDirectory = test::makeTempFolder(QStringLiteral("plugins"));
    context.widgets = std::move(widgets);
    ApplicationWiring::presentApplication(context);
}

} // namespace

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
    start(context, defaults, loader, {cpu, gpu, ram}, false);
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
    start(context, defaults, loader, {test::readingGauge("cpu", {})}, true);
    EXPECT_EQ(context.readingsService, nullptr);
}
