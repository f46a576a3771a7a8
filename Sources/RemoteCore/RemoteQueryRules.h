#pragma once

#include <QString>
#include <QUrl>
#include <variant>

/// Which server the remote gauge asks, and what it asks.
namespace velto::RemoteQueryRules {

/// The one PromQL query a refresh sends. Every series it gives carries the target's
/// "instance" label and a "velto" label naming the figure: "up" (1 or 0, for each
/// target that has exported node metrics within the last hour), "cpu" (1 minus the
/// idle share of all CPU time over the last minute), "memory" (1 minus
/// MemAvailable over MemTotal), "rx" and "tx" (bytes per second over every interface
/// but lo, over the last minute).
QString query();

/// A server address the user typed, made fit to ask, or why it is not: the rule of
/// ServerAddress::check, which the settings window applies too.
std::variant<QUrl, QString> serverURL(const QString& typed);

/// The instant-query address on @p server for @p promQL: "/api/v1/query" below the
/// server's path, which may hold a prefix ("https://example.org/prometheus").
QUrl queryURL(const QUrl& server, const QString& promQL);

} // namespace velto::RemoteQueryRules
