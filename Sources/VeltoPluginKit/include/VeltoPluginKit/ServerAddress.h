#pragma once

#include <QString>
#include <QUrl>
#include <VeltoPluginKit/VeltoPluginKitExport.h>
#include <variant>

/// A server address the user typed in a setting, checked the same way where it is typed
/// and where a gauge uses it.
namespace velto::ServerAddress {

/// @p typed made fit to ask, or one line saying why it is not: http or https only, with
/// a host, without user name or password (a secret there would show on a command line),
/// without query or fragment. Surrounding spaces and a trailing slash are dropped.
VELTOPLUGINKIT_EXPORT std::variant<QUrl, QString> check(const QString& typed);

} // namespace velto::ServerAddress
