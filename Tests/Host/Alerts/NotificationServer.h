#pragma once

#include "Support/DbusmockService.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

/**
 * A notification server on the test's session bus: python3-dbusmock's
 * notification_daemon template, which records the calls it receives and
 * emits the signals a test asks for through dbusmock's own interface.
 */
class NotificationServer {
public:
    /// One Notify as the server received it.
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
    };

    /// The python3 that can run dbusmock, or an empty text where none can.
    static QString python() { return velto::test::DbusmockService::python(); }

    NotificationServer() = default;
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    /// Starts the server offering @p capabilities and waits until it owns its name.
    bool start(const QStringList& capabilities);
    /// Stops the server and waits until its name is gone from the bus.
    void stop();

    QList<Notification> notifications() const;
    /// The ids of every CloseNotification received.
    QList<uint> closed() const;
    void emitActionInvoked(uint id, const QString& actionKey) const;
    void emitNotificationClosed(uint id, uint reason) const;

private:
    QList<QVariantList> calls(const QString& method) const;
    void emitSignal(const QString& name, const QString& signature, const QVariantList& args) const;

    velto::test::DbusmockService m_service;
};
