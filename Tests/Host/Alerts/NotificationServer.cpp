/*
 * Runs python-dbusmock's notification_daemon template as a fake notification server and reads back
 * what it was sent. start passes the capabilities to the template as compact JSON parameters, and
 * the destructor stops the service. Calls and signals both go through dbusmock's
 * org.freedesktop.DBus.Mock interface on the same service name and object path. calls() fetches
 * the recorded calls of one method, and notifications() and closed() decode the arguments of
 * Notify and CloseNotification. emitSignal sends signals out through EmitSignal, so the code under
 * test receives them from the notification service it talks to. Every call uses the session bus
 * and blocks until it gets a reply.
 */
#include "NotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Mock calls use the notification service's own name and path and differ only in the interface.
QDBusMessage mockCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath,
                                          QStringLiteral("org.freedesktop.DBus.Mock"), method);
}

} // namespace

NotificationServer::~NotificationServer() {
    stop();
}

bool NotificationServer::start(const QStringList& capabilities) {
    // The capabilities are joined by spaces into one JSON string: {"actions", "body"} becomes
    // {"capabilities":"actions body"}.
    const QJsonObject parameters{{QStringLiteral("capabilities"), capabilities.join(u' ')}};
    return m_service.start(
        QDBusConnection::sessionBus(), kService,
        {QStringLiteral("--template"), QStringLiteral("notification_daemon"), QStringLiteral("-p"),
         QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
}

void NotificationServer::stop() {
    m_service.stop();
}

QList<QVariantList> NotificationServer::calls(const QString& method) const {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(mockCall(QStringLiteral("GetMethodCalls")) << method);
    QList<QVariantList> result;
    // An error reply, or one without arguments, gives an empty list, so a test sees no calls
    // instead of failing inside the decoding.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // a(tav): when, and the arguments.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong when = 0;
        QVariantList args;
        list.beginStructure();
        list >> when >> args;
        list.endStructure();
        result << args;
    }
    list.endArray();
    return result;
}

QList<NotificationServer::Notification> NotificationServer::notifications() const {
    QList<Notification> result;
    for (const QVariantList& args : calls(QStringLiteral("Notify"))) {
        // Notify carries eight arguments: app name, replaces id, icon, summary, body, actions,
        // hints and timeout. Records of any other size are skipped, and the icon, hints and
        // timeout are not kept.
        if (args.size() != 8)
            continue;
        Notification notification;
        notification.appName = args[0].toString();
        notification.replacesId = args[1].toUInt();
        notification.summary = args[3].toString();
        notification.body = args[4].toString();
        // The actions arrive as a D-Bus string array inside the variant, and qdbus_cast unpacks
        // them into a QStringList.
        notification.actions = qdbus_cast<QStringList>(args[5]);
        result << notification;
    }
    return result;
}

QList<uint> NotificationServer::closed() const {
    QList<uint> result;
    for (const QVariantList& args : calls(QStringLiteral("CloseNotification"))) {
        if (!args.isEmpty())
            result << args[0].toUInt();
    }
    return result;
}

void NotificationServer::emitSignal(const QString& name, const QString& signature,
                                    const QVariantList& args) const {
    QDBusConnection::sessionBus().call(mockCall(QStringLiteral("EmitSignal"))
                                       << QString() << name << signature << args);
}

void NotificationServer::emitActionInvoked(uint id, const QString& actionKey) const {
    // The signature has to match the argument list: "us" for the uint id and the QString action
    // key.
    emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, actionKey});
}

void NotificationServer::emitNotificationClosed(uint id, uint reason) const {
    emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, reason});
}
