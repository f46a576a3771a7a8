#include "App/ApplicationWiring.h"

#include "App/Console.h"
#include "MenuBar/StatusItemMigration.h"
#include "Metrics/MetricsReadings.h"
#include "Plugins/PluginGuard.h"
#include "Plugins/PluginLoader.h"
#include "Plugins/ThirdPartyConsent.h"
#include "Readings/ReadingRecorder.h"
#include "Settings/AlertSettings.h"
#include "Settings/RemoteServerToken.h"
#include "Settings/UpdateChannel.h"

#include <QPointer>
#include <Session/MainBundle.h>
#include <StatusBar/StatusBar.h>

#ifndef VELTO_BUNDLE_IDENTIFIER
#define VELTO_BUNDLE_IDENTIFIER "org.velto.velto"
#endif

namespace velto::ApplicationWiring {

// The migration runs on whichever domain start-up chose, the smoke test's
// freshly wiped suite included, before anything reads the status items.
void prepareSettings(StartupContext& context) {
    if (!context.defaults)
        return;
    StatusItemMigration::run(*context.defaults);
    context.settings = std::make_unique<SettingsStore>(*context.defaults);
}

namespace {

// The updater reads its feed choice from the standard domain even in
// smoke-test mode, where every other setting comes from the throw-away suite.
void prepareUpdates(StartupContext& context) {
    const QString standardDomain =
        platform::MainBundle::bundleIdentifier(QStringLiteral(VELTO_BUNDLE_IDENTIFIER));
    context.standardDefaults = std::make_unique<platform::UserDefaults>(standardDomain);
    context.updaterDelegate = std::make_unique<UpdaterDelegate>(*context.standardDefaults);
    context.userDriverDelegate = std::make_unique<UserDriverDelegate>();

    const QJsonObject info = platform::MainBundle::infoDictionary();
    if (!UpdateChannel::isEnabled(info, context.isSmokeTest))
        return;
    auto updater = platform::LinuxUpdater::start(
        platform::UpdaterConfiguration::fromInfoDictionary(info), *context.standardDefaults,
        *context.updaterDelegate, *context.userDriverDelegate);
    if (!updater)
        return;
    context.updater = std::move(updater).value();
    context.updateControls = std::make_unique<UpdateControls>(*context.updater);
}

// Alerts watch what the status bar records and colour what it shows. The master switch
// and each reading's rule follow the settings store; the gap allowed between samples
// follows the refresh interval.
void presentAlerts(StartupContext& context) {
    StatusBarController* statusBar = context.statusBar.get();
    SettingsStore* settings = context.settings.get();
    context.alertNotifier = std::make_unique<AlertNotifier>();
    context.alerts = std::make_unique<AlertMonitor>(statusBar->readings(), *context.alertNotifier);
    AlertMonitor* alerts = context.alerts.get();
    const auto follow = [settings, alerts] {
        alerts->setEnabled(settings->alertsNotify());
        alerts->setRefreshInterval(settings->refreshInterval());
        // What the store holds is read again for each reading on its next tick.
        alerts->setRuleSource([settings](const AlertDefaults::ReadingShape& shape, bool enabled) {
            return AlertSettings::ruleFor(
                shape, settings->storedAlert(QString::fromStdString(shape.key)), enabled);
        });
    };
    follow();
    settings->onChange(alerts, follow);
    statusBar->showLevels(*alerts);
    QObject::connect(alerts, &AlertMonitor::levelsChanged, statusBar,
                     &StatusBarController::levelsChanged);
    QObject::connect(alerts, &AlertMonitor::openRequested, statusBar,
                     &StatusBarController::openSettings);
}

// Scripts read what the status bar records, with the alert levels, from the session bus.
// A name held by another process leaves velto running without it. Smoke-test runs are
// throw-away and claim no name, like the single-instance one.
void presentReadings(StartupContext& context) {
    if (context.isSmokeTest)
        return;
    const StatusBarController* statusBar = context.statusBar.get();
    SettingsStore* settings = context.settings.get();
    const AlertMonitor* alerts = context.alerts.get();
    context.readingsService = std::make_unique<ReadingsService>([statusBar, settings, alerts] {
        ServedReadingList served;
        for (const auto& widget : statusBar->widgets()) {
            const QString id = widget->id();
            if (!settings->isEnabled(id) || GuardedWidget::hasFailed(widget.get()))
                continue;
            if (const ReadingList* readings = statusBar->readings().readings(id))
                for (const Reading& reading : *readings)
                    served.append(ServedReadings::serve(reading, alerts->level(reading.key)));
        }
        return served;
    });
    ReadingsService* service = context.readingsService.get();
    service->setInterval(settings->refreshInterval());
    settings->onChange(service, [settings, service] {
        service->setInterval(settings->refreshInterval());
        service->changed();
    });
    QObject::connect(&statusBar->readings(), &ReadingRecorder::recorded, service,
                     &ReadingsService::changed);
    QObject::connect(alerts, &AlertMonitor::levelsChanged, service, &ReadingsService::changed);
    if (!service->registerOnSessionBus() && !service->problem().isEmpty())
        Console::printError(QStringLiteral("velto: the readings are not offered on the session "
                                           "bus: %1")
                                .arg(service->problem()));
}

// A Prometheus server reads what the status bar records, from the text built once per
// change; the endpoint and the textfile follow the settings live. Smoke-test runs are
// throw-away and serve nothing.
void presentMetrics(StartupContext& context) {
    if (context.isSmokeTest)
        return;
    StatusBarController* statusBar = context.statusBar.get();
    SettingsStore* settings = context.settings.get();
    context.metrics = std::make_unique<MetricsService>([statusBar, settings] {
        std::vector<MetricsExposition::Reading> readings;
        for (const auto& widget : statusBar->widgets()) {
            const QString id = widget->id();
            if (!settings->isEnabled(id) || GuardedWidget::hasFailed(widget.get()))
                continue;
            if (const ReadingList* recorded = statusBar->readings().readings(id))
                MetricsReadings::append(readings, *recorded);
        }
        return readings;
    });
    MetricsService* metrics = context.metrics.get();
    const auto follow = [settings, metrics] {
        metrics->apply({settings->metricsEnabled(), settings->metricsAddress(),
                        settings->metricsPort(), settings->metricsTextfileDirectory(),
                        settings->refreshInterval()});
        // A widget switched on or off changes the readings served.
        metrics->readingsChanged();
    };
    follow();
    settings->onChange(metrics, follow);
    QObject::connect(&statusBar->readings(), &ReadingRecorder::recorded, metrics,
                     &MetricsService::readingsChanged);
    if (!metrics->listenProblem().isEmpty())
        Console::printError(QStringLiteral("velto: the readings are not served to Prometheus: %1")
                                .arg(metrics->listenProblem()));
    statusBar->showMetrics(*metrics);
}

} // namespace

// The widgets of the first load go to the status bar before the folder is
// watched, so a bundle dropped in meanwhile is presented after them.
void presentApplication(StartupContext& context) {
    prepareUpdates(context);
    if (!context.settings || !context.loader)
        return;

    context.statusBar = std::make_unique<StatusBarController>(*context.settings, *context.loader,
                                                              context.updateControls.get());
    StatusBarController* statusBar = context.statusBar.get();
    presentAlerts(context);
    presentReadings(context);
    presentMetrics(context);
    statusBar->present(context.widgets);

    context.reopenDelegate =
        std::make_unique<ReopenDelegate>(statusBar, [statusBar] { statusBar->openSettings(); });

    const bool isSmokeTest = context.isSmokeTest;
    const QPointer<StatusBarController> weakStatusBar(statusBar);
    // The remote server's token comes from the secret service a moment later; the widgets
    // are handed it then. A smoke test asks no secret service.
    context.settings->remoteServerToken().load(!isSmokeTest, [weakStatusBar] {
        if (weakStatusBar)
            weakStatusBar->applyEnabledState();
    });
    // A secondary click on any tray item opens the settings, as the gear does.
    platform::StatusBar::system().setSecondaryAction([weakStatusBar] {
        if (weakStatusBar)
            weakStatusBar->openSettings();
    });
    context.watcher = context.loader->watchForNewPlugins(
        context.userDirectory,
        [isSmokeTest](const QString& identity, const QString& fingerprint) {
            return warnBeforeFirstThirdPartyLoad(identity, fingerprint, isSmokeTest);
        },
        [weakStatusBar](WidgetList widgets) {
            if (weakStatusBar)
                weakStatusBar->present(widgets);
        });
}

} // namespace velto::ApplicationWiring
