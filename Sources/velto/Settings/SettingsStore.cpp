/*
 * Reads and writes each setting by key in the user-defaults domain. Most reads pass what the
 * domain holds through SettingsRules, so reads share the same fallbacks. Writes go through
 * store(), which sends the change notice and then writes. Launch at login goes to the platform
 * autostart entry instead of the domain. Alert rules combine the stored fields of a reading with
 * the master switch.
 */
#include "Settings/SettingsStore.h"

#include "App/Console.h"
#include "Settings/RemoteServerToken.h"
#include "Settings/SettingsKeys.h"
#include "Settings/SettingsRules.h"

#include <Storage/UserDefaults.h>
#include <utility>

namespace velto {

// The token object is built over the same defaults domain as the store.
SettingsStore::SettingsStore(platform::UserDefaults& defaults,
                             platform::LaunchAtLogin launchAtLogin)
    : m_defaults(defaults), m_launchAtLogin(std::move(launchAtLogin)),
      m_remoteToken(std::make_unique<RemoteServerToken>(defaults)) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::isEnabled(const QString& widgetID) const {
    // Absence, and also a stored value that is neither a Bool nor 0 or 1, falls back to the
    // widget's own default.
    return SettingsRules::objectAsBool(m_defaults.value(SettingsKeys::widgetEnabled(widgetID)),
                                       SettingsRules::widgetEnabledByDefault(widgetID));
}

void SettingsStore::setEnabled(bool enabled, const QString& widgetID) {
    store(SettingsKeys::widgetEnabled(widgetID), enabled);
}

double SettingsStore::refreshInterval() const {
    return SettingsRules::refreshInterval(m_defaults.value(SettingsKeys::refreshInterval()));
}

void SettingsStore::setRefreshInterval(double seconds) {
    store(SettingsKeys::refreshInterval(), seconds);
}

bool SettingsStore::launchAtLoginEnabled() const {
    return m_launchAtLogin.isEnabled();
}

void SettingsStore::setLaunchAtLoginEnabled(bool enabled) {
    // The notice goes out before the change, and it goes out whether or not the change succeeds.
    notifyWillChange();
    const platform::Status changed = m_launchAtLogin.setEnabled(enabled);
    // A failed Status tests false; its error text is logged and the switch stays as the entry
    // reports it.
    if (!changed)
        Console::printLine(QStringLiteral("SettingsStore: launch-at-login change failed: ") +
                           changed.error());
}

bool SettingsStore::publicIPLookupEnabled() const {
    // On by default, so public IP lookup runs until the user switches it off.
    return SettingsRules::objectAsBool(m_defaults.value(SettingsKeys::publicIPLookupEnabled()),
                                       true);
}

void SettingsStore::setPublicIPLookupEnabled(bool enabled) {
    store(SettingsKeys::publicIPLookupEnabled(), enabled);
}

bool SettingsStore::compactMenuBar() const {
    return SettingsRules::compactMenuBar(m_defaults.value(SettingsKeys::compactMenuBar()),
                                         m_defaults.value(SettingsKeys::combineMenuBarItems()));
}

void SettingsStore::setCompactMenuBar(bool compact) {
    store(SettingsKeys::compactMenuBar(), compact);
}

QString SettingsStore::remoteServerURL() const {
    // Absence becomes a null JSON value, and toString on it, or on any non-string, yields an empty
    // string.
    return m_defaults.value(SettingsKeys::remoteServerURL()).value_or(QJsonValue()).toString();
}

void SettingsStore::setRemoteServerURL(const QString& url) {
    store(SettingsKeys::remoteServerURL(), url);
}

bool SettingsStore::alertsNotify() const {
    return SettingsRules::objectAsBool(m_defaults.value(SettingsKeys::alertsNotify()), false);
}

void SettingsStore::setAlertsNotify(bool notify) {
    store(SettingsKeys::alertsNotify(), notify);
}

bool SettingsStore::metricsEnabled() const {
    return SettingsRules::objectAsBool(m_defaults.value(SettingsKeys::metricsEnabled()), false);
}

void SettingsStore::setMetricsEnabled(bool enabled) {
    store(SettingsKeys::metricsEnabled(), enabled);
}

int SettingsStore::metricsPort() const {
    return SettingsRules::metricsPort(m_defaults.value(SettingsKeys::metricsPort()));
}

void SettingsStore::setMetricsPort(int port) {
    // Stored unchecked. A port such as 0 reads back as 9101 through SettingsRules::metricsPort.
    store(SettingsKeys::metricsPort(), port);
}

QString SettingsStore::metricsAddress() const {
    return SettingsRules::metricsAddress(m_defaults.value(SettingsKeys::metricsAddress()));
}

void SettingsStore::setMetricsAddress(const QString& address) {
    // Trimmed on write as well as on read, so the stored text matches what reads back.
    store(SettingsKeys::metricsAddress(), address.trimmed());
}

QString SettingsStore::metricsTextfileDirectory() const {
    return SettingsRules::metricsTextfileDirectory(
        m_defaults.value(SettingsKeys::metricsTextfileDirectory()));
}

void SettingsStore::setMetricsTextfileDirectory(const QString& folder) {
    store(SettingsKeys::metricsTextfileDirectory(), folder);
}

AlertSettings::StoredAlert SettingsStore::storedAlert(const QString& readingKey) const {
    // Raw stored values, absent ones included, are left for AlertSettings to interpret.
    return {m_defaults.value(SettingsKeys::alertEnabled(readingKey)),
            m_defaults.value(SettingsKeys::alertWarning(readingKey)),
            m_defaults.value(SettingsKeys::alertCritical(readingKey)),
            m_defaults.value(SettingsKeys::alertDuration(readingKey))};
}

AlertRule SettingsStore::alertRule(const AlertDefaults::ReadingShape& reading) const {
    // Reading keys are std::string, while the settings keys take QString.
    return AlertSettings::ruleFor(reading, storedAlert(QString::fromStdString(reading.key)),
                                  alertsNotify());
}

std::vector<AlertRule>
SettingsStore::alertRules(std::span<const AlertDefaults::ReadingShape> readings) const {
    std::vector<AlertRule> rules;
    for (const AlertDefaults::ReadingShape& reading : readings) {
        AlertRule rule = alertRule(reading);
        // An empty key marks a reading with no default rule; it is dropped, so the result can be
        // shorter than the input.
        if (!rule.key.empty())
            rules.push_back(std::move(rule));
    }
    return rules;
}

void SettingsStore::setAlertEnabled(const QString& readingKey, bool enabled) {
    store(SettingsKeys::alertEnabled(readingKey), enabled);
}

void SettingsStore::setAlertWarning(const QString& readingKey, double warning) {
    store(SettingsKeys::alertWarning(readingKey), warning);
}

void SettingsStore::setAlertCritical(const QString& readingKey, double critical) {
    // Unlike the warning, the critical value passes through AlertSettings::criticalValue before it
    // is stored.
    store(SettingsKeys::alertCritical(readingKey), AlertSettings::criticalValue(critical));
}

void SettingsStore::setAlertDuration(const QString& readingKey, double seconds) {
    store(SettingsKeys::alertDuration(readingKey), seconds);
}

void SettingsStore::store(const QString& key, const QJsonValue& value) {
    // The notice goes out even when the value is unchanged, so observers redraw on every write.
    notifyWillChange();
    // A write that cannot reach the disk leaves the old value, and the next
    // read shows it; the window redraws from that read.
    m_defaults.setValue(key, value);
}

} // namespace velto
