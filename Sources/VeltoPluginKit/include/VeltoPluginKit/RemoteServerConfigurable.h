#pragma once

#include <QString>
#include <VeltoPluginKit/VeltoPluginKitExport.h>

namespace velto {

/**
 * Optional role of a widget that watches other machines through a server the user
 * names: the host hands it the server's address and a bearer token from the settings.
 * The host finds it at run time with dynamic_cast on the widget, as it finds
 * PublicIPToggleable.
 *
 * @warning The order of the operations below is part of the binary contract between the
 * host and plug-ins; never reorder, insert or remove one.
 */
class VELTOPLUGINKIT_EXPORT RemoteServerConfigurable {
public:
    virtual ~RemoteServerConfigurable();

    /// The address as the user typed it (empty: none, the widget asks nobody) and the
    /// bearer token (empty: none). Called again after every change, and also when
    /// nothing changed.
    virtual void setRemoteServer(const QString& serverURL, const QString& bearerToken) = 0;

protected:
    RemoteServerConfigurable() = default;
    RemoteServerConfigurable(const RemoteServerConfigurable&) = delete;
    RemoteServerConfigurable& operator=(const RemoteServerConfigurable&) = delete;
};

} // namespace velto
