/*
 * Helpers the item tests use to call the item over the session bus and to collect what it signals.
 * callItem sends a method call to the item's object path without blocking, then keeps events
 * running through waitUntil until the reply has come. itemProperty builds on it for a single Get,
 * returning an invalid QVariant on any error. SignalRecorder connects its record slot to the
 * item's five change signals and keeps their member names and arguments in arrival order.
 */
#include "TrayBusCalls.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace velto::test {

QDBusMessage callItem(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"), interface, method);
    message.setArguments(arguments);
    // Sent with the connection's default timeout.
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message);
    waitUntil([&] { return call.isFinished(); });
    return call.reply();
}

QVariant itemProperty(const QString& service, const QString& name) {
    const QDBusMessage reply =
        callItem(service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierItem"), name});
    // An error or an empty reply gives an invalid QVariant, which callers can test with isValid().
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool SignalRecorder::listenTo(const QString& service) {
    bool listening = true;
    // connect stands left of &&, so every signal is connected even after one fails; the result is
    // true only if all five succeeded.
    for (const char* signal :
         {"NewTitle", "NewIcon", "NewToolTip", "NewStatus", "XAyatanaNewLabel"})
        listening = QDBusConnection::sessionBus().connect(
                        service, QStringLiteral("/StatusNotifierItem"),
                        QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(signal),
                        this, SLOT(record(QDBusMessage))) &&
                    listening;
    return listening;
}

void SignalRecorder::record(const QDBusMessage& message) {
    // Members and argument lists are appended together, so index n of each belongs to the same
    // signal.
    m_members.append(message.member());
    m_arguments.append(message.arguments());
}

} // namespace velto::test
