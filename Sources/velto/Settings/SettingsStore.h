#pragma once

#include "Settings/AlertSettings.h"

#include <QString>
#include <Storage/LaunchAtLogin.h>
#include <VeltoPluginKit/Observable.h>
#include <memory>
#include <span>
#include <vector>

namespace velto {

class RemoteServerToken;

namespace platform {
class UserDefaults;
}

/**
 * The settings the settings window edits and the status bar reads, over one
 * user-defaults domain. Nothing is cached: every read goes to the domain, so
 * a value stored by another process or edited by hand is seen at once.
 *
 * Every setter emits willChange() first, also when the value does not
 * change, and then writes. Launch at login is not stored in the domain but
 * asked of the autostart entry each time. Main thread only.
 */
class SettingsStore : public Observable {
    Q_OBJECT
public:
    explicit SettingsStore(platform::UserDefaults& defaults,
                           platform::LaunchAtLogin launchAtLogin = platform::LaunchAtLogin());
    ~SettingsStore() override;

    platform::UserDefaults& defaults() const { return m_defaults; }

    /// "widget.<id>.enabled": the Bool stored, else SettingsRules::widgetEnabledByDefault.
    bool isEnabled(const QString& widgetID) const;
    void setEnabled(bool enabled, const QString& widgetID);

    /// Seconds between samples; 1.0 unless a number greater than 0 is stored.
    double refreshInterval() const;
    /// Stored as given, without clamping.
    void setRefreshInterval(double seconds);

    bool launchAtLoginEnabled() const;
    /// A failed change prints one line to standard output and is not retried.
    void setLaunchAtLoginEnabled(bool enabled);

    bool publicIPLookupEnabled() const;
    void setPublicIPLookupEnabled(bool enabled);

    /// "compactMenuBar", or while that is absent the older "combineMenuBarItems"; false by default.
    bool compactMenuBar() const;
    /// Stored under "compactMenuBar" only; the older key stays as it is.
    void setCompactMenuBar(bool compact);

    /// "remote.serverURL", the Prometheus server the remote hosts widget asks, as typed;
    /// empty by default.
    QString remoteServerURL() const;
    void setRemoteServerURL(const QString& url);
    /// That server's bearer token, wherever it is kept.
    RemoteServerToken& remoteServerToken() { return *m_remoteToken; }
    const RemoteServerToken& remoteServerToken() const { return *m_remoteToken; }

    /// "alerts.notify", the master switch of every alert rule; false by default.
    bool alertsNotify() const;
    void setAlertsNotify(bool notify);

    /// "metrics.enabled": whether the /metrics endpoint serves; false by default.
    bool metricsEnabled() const;
    void setMetricsEnabled(bool enabled);
    /// "metrics.port", read by SettingsRules::metricsPort.
    int metricsPort() const;
    void setMetricsPort(int port);
    /// "metrics.address", read by SettingsRules::metricsAddress.
    QString metricsAddress() const;
    void setMetricsAddress(const QString& address);
    /// "metrics.textfileDirectory"; empty writes no file.
    QString metricsTextfileDirectory() const;
    void setMetricsTextfileDirectory(const QString& folder);

    /// What the domain holds under "alert.<@p readingKey>.<field>", unread.
    AlertSettings::StoredAlert storedAlert(const QString& readingKey) const;
    /// The rule in force for @p reading: its default rule, on with the master switch, with
    /// what is stored for it; none (an empty key) where no default rule applies.
    AlertRule alertRule(const AlertDefaults::ReadingShape& reading) const;
    /// alertRule() for each of @p readings that has one, in their order.
    std::vector<AlertRule> alertRules(std::span<const AlertDefaults::ReadingShape> readings) const;

    /// The rule's own switch, under "alert.<@p readingKey>.enabled".
    void setAlertEnabled(const QString& readingKey, bool enabled);
    /// Thresholds in the reading's unit, stored as given; a NaN critical stores "none".
    void setAlertWarning(const QString& readingKey, double warning);
    void setAlertCritical(const QString& readingKey, double critical);
    /// Seconds, stored as given.
    void setAlertDuration(const QString& readingKey, double seconds);

private:
    void store(const QString& key, const QJsonValue& value);

    platform::UserDefaults& m_defaults;
    platform::LaunchAtLogin m_launchAtLogin;
    std::unique_ptr<RemoteServerToken> m_remoteToken;
};

} // namespace velto
