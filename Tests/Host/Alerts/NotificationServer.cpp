#include "NotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

bool serverOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
}

QDBusMessage mockCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath,
                                          QStringLiteral("org.freedesktop.DBus.Mock"), method);
}

} // namespace

QString NotificationServer::python() {
    // Debian's own python3 first: a python3 earlier on PATH may lack Debian's modules.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& candidate : candidates) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return candidate;
    }
    return {};
}

NotificationServer::~NotificationServer() {
    stop();
}

bool NotificationServer::start(const QStringList& capabilities) {
    const QString program = python();
    if (program.isEmpty())
        return false;
    const QJsonObject parameters{{QStringLiteral("capabilities"), capabilities.join(u' ')}};
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program,
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                     QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
    if (!m_process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    while (!serverOnBus()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void NotificationServer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QDeadlineTimer deadline(10000);
    while (serverOnBus() && !deadline.hasExpired())
        QTest::qWait(20);
}

QList<QVariantList> NotificationServer::calls(const QString& method) const {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(mockCall(QStringLiteral("GetMethodCalls")) << method);
    QList<QVariantList> result;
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
        if (args.size() != 8)
            continue;
        Notification notification;
        notification.appName = args[0].toString();
        notification.replacesId = args[1].toUInt();
        notification.summary = args[3].toString();
        notification.body = args[4].toString();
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
    emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, actionKey});
}

void NotificationServer::emitNotificationClosed(uint id, uint reason) const {
    emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, reason});
}
