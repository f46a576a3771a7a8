#pragma once

#include <QString>

/**
 * Every user-defaults key velto uses, in one place. The settings store owns
 * most of them; the plug-in loader owns the consent flags
 * ("thirdPartyPluginWarned.<identifier>", PluginLoader::consentKey), the
 * status item migration its flag, and the updater the update channel, which
 * lives in the standard domain only.
 */
namespace velto::SettingsKeys {

/// Real, seconds; default 1.0.
inline QString refreshInterval() {
    return QStringLiteral("refreshInterval");
}
/// Bool; when absent, "combineMenuBarItems" is read instead, then false.
inline QString compactMenuBar() {
    return QStringLiteral("compactMenuBar");
}
/// Bool; the older name of "compactMenuBar", read but never written or removed.
inline QString combineMenuBarItems() {
    return QStringLiteral("combineMenuBarItems");
}
/// Bool; default true.
inline QString publicIPLookupEnabled() {
    return QStringLiteral("publicIPLookupEnabled");
}
/// Bool under "widget.<id>.enabled", the id inserted verbatim; default
/// SettingsRules::widgetEnabledByDefault (true but for the disks, the sensors and
/// the remote hosts).
inline QString widgetEnabled(const QString& widgetID) {
    return QStringLiteral("widget.") + widgetID + QStringLiteral(".enabled");
}
/// Bool; default false. Set once the status item migration has run in a domain.
inline QString statusItemNamesMigrated() {
    return QStringLiteral("statusItemNamesMigrated");
}
/// Bool; default false. The alerts' master switch, "Notify me when a reading stays
/// high": while it is off, no alert rule is on, whatever its own switch says.
inline QString alertsNotify() {
    return QStringLiteral("alerts.notify");
}
/// "alert.<reading key>.<field>", the reading key inserted verbatim: "alert.cpu.total.warning".
inline QString alertField(const QString& readingKey, const char* field) {
    return QStringLiteral("alert.") + readingKey + QLatin1Char('.') + QLatin1String(field);
}
/// Bool under "alert.<reading key>.enabled"; default true (the rule follows the master switch).
inline QString alertEnabled(const QString& readingKey) {
    return alertField(readingKey, "enabled");
}
/// Real, in the reading's own unit (a ratio, bytes, °C); default from the alert defaults.
inline QString alertWarning(const QString& readingKey) {
    return alertField(readingKey, "warning");
}
/// Real like "warning", or null for a rule without a critical level; default from the
/// alert defaults.
inline QString alertCritical(const QString& readingKey) {
    return alertField(readingKey, "critical");
}
/// Real, seconds the reading must stay beyond a threshold; default from the alert defaults.
inline QString alertDuration(const QString& readingKey) {
    return alertField(readingKey, "duration");
}
/// Bool; default false. "Serve readings to Prometheus": the /metrics endpoint listens.
inline QString metricsEnabled() {
    return QStringLiteral("metrics.enabled");
}
/// Integer port the endpoint listens on, 1 to 65535; default 9101.
inline QString metricsPort() {
    return QStringLiteral("metrics.port");
}
/// Text, the IP address the endpoint binds; default "127.0.0.1". Only an explicit choice
/// here serves the readings beyond this machine.
inline QString metricsAddress() {
    return QStringLiteral("metrics.address");
}
/// Text, a folder for node_exporter's textfile collector; empty (the default) writes none.
inline QString metricsTextfileDirectory() {
    return QStringLiteral("metrics.textfileDirectory");
}
/// Text; absent by default: the Prometheus server the remote hosts widget asks.
inline QString remoteServerURL() {
    return QStringLiteral("remote.serverURL");
}
/// Text; absent by default: the server's bearer token, stored here only where no secret
/// service runs (the file is then kept to its owner, mode 0600).
inline QString remoteServerToken() {
    return QStringLiteral("remote.token");
}
/// Text; absent by default. Set from outside, never by velto.
inline QString updateChannel() {
    return QStringLiteral("updateChannel");
}

} // namespace velto::SettingsKeys
