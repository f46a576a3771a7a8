#pragma once

#include "Alerts/AlertMonitor.h"
#include "Alerts/AlertNotifier.h"
#include "App/ReopenDelegate.h"
#include "MenuBar/StatusBarController.h"
#include "Metrics/MetricsService.h"
#include "Plugins/PluginDirectoryWatcher.h"
#include "Readings/ReadingsService.h"
#include "Settings/SettingsStore.h"
#include "Settings/UpdateControls.h"
#include "Settings/UpdaterDelegate.h"
#include "Settings/UserDriverDelegate.h"

#include <QString>
#include <Storage/UserDefaults.h>
#include <Updates/LinuxUpdater.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <memory>

namespace velto {

class PluginLoader;
namespace platform {
class UserDefaults;
}

/// What the entry point has built when it hands over to the interactive application.
struct StartupContext {
    bool isSmokeTest = false;
    platform::UserDefaults* defaults = nullptr;
    /// Made by prepareSettings() over defaults, after the status item migration.
    std::unique_ptr<SettingsStore> settings;
    PluginLoader* loader = nullptr;
    QString builtInDirectory;
    QString userDirectory;
    WidgetList widgets;

    /// The standard domain, where the update channel and the updater's own
    /// preferences live also in smoke-test mode.
    std::unique_ptr<platform::UserDefaults> standardDefaults;
    std::unique_ptr<UpdaterDelegate> updaterDelegate;
    std::unique_ptr<UserDriverDelegate> userDriverDelegate;
    /// Absent when updates are not offered or the updater could not start.
    std::unique_ptr<platform::LinuxUpdater> updater;
    /// Present exactly when updater is.
    std::unique_ptr<UpdateControls> updateControls;

    std::unique_ptr<StatusBarController> statusBar;
    /// Desktop notifications of alerts, and the monitor that watches the status bar's
    /// recorded readings for them; gone before the status bar.
    std::unique_ptr<AlertNotifier> alertNotifier;
    std::unique_ptr<AlertMonitor> alerts;
    /// The readings for Prometheus (the /metrics endpoint and the textfile), following the
    /// settings; gone before the status bar. Absent in smoke-test runs.
    std::unique_ptr<MetricsService> metrics;
    /// The readings and their levels on the session bus, for scripts; gone before both.
    /// Absent in smoke-test runs.
    std::unique_ptr<ReadingsService> readingsService;
    /// Opens the settings window when velto is launched again while it runs.
    std::unique_ptr<ReopenDelegate> reopenDelegate;
    /// Hands widgets of bundles dropped into the user folder to the status bar.
    std::unique_ptr<PluginDirectoryWatcher> watcher;
};

/**
 * The interactive application joins start-up in two places. Both run on the
 * main thread, once, in this order.
 */
namespace ApplicationWiring {

/// Before the loader exists: status item migration, then the settings store.
void prepareSettings(StartupContext& context);

/// After the first load: updater, status bar with the widgets, alerts, the readings on the
/// session bus and for Prometheus, application delegate, folder watcher.
void presentApplication(StartupContext& context);

} // namespace ApplicationWiring
} // namespace velto
