/*
 * Runs a dbus-daemon of the test's own, exports its address as DBUS_SYSTEM_BUS_ADDRESS, and starts
 * python3-dbusmock's upower template on that bus through DbusmockService. Tests then shape the
 * mock with synchronous calls to its org.freedesktop.DBus.Mock interface, all made through
 * mockCall. startSystemBus has to run before anything in the process connects to the system bus,
 * and start() returns false until the bus exists. Devices are named by the object paths that the
 * add calls return, and those paths are what setProperties and removeDevice take.
 */
#include "UPowerService.h"

#include "Support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace velto::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");

// A function-local static holds one daemon for the whole process; a null pointer means no private
// bus is running.
std::unique_ptr<QProcess>& busDaemon() {
    static std::unique_ptr<QProcess> daemon;
    return daemon;
}

} // namespace

bool UPowerService::startSystemBus() {
    // Each test suite calls this in its setup, so a second call reuses the running daemon.
    if (busDaemon())
        return true;
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return false;
    // A socket by path in the sandbox: the bus is the test's alone.
    const QString socket = makeTempFolder(QStringLiteral("system-bus")) + QStringLiteral("/bus");
    // On any early return below, the process object is destroyed with this pointer, and no daemon
    // is left behind.
    auto process = std::make_unique<QProcess>();
    // Stderr is passed through, which leaves stdout holding only the address that --print-address
    // writes.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--address=unix:path=") + socket,
                            QStringLiteral("--print-address=1")});
    // Allows up to 10 s to launch and up to 10 s more for the first output, the address line.
    if (!process->waitForStarted(10000) || !process->waitForReadyRead(10000))
        return false;
    const QByteArray address = process->readLine().trimmed();
    if (address.isEmpty())
        return false;
    // Set before QDBusConnection::systemBus() is first asked for, since the connection reads this
    // variable when it is made.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // The daemon must stay referenced to stay running; stopSystemBus ends it.
    busDaemon() = std::move(process);
    // Reports whether the process can in fact reach the new bus.
    return QDBusConnection::systemBus().isConnected();
}

void UPowerService::stopSystemBus() {
    // Terminates the daemon, waits up to 10 s, then resets the pointer so a later startSystemBus
    // spawns a fresh daemon.
    if (std::unique_ptr<QProcess>& daemon = busDaemon()) {
        daemon->terminate();
        daemon->waitForFinished(10000);
        daemon.reset();
    }
}

bool UPowerService::start() {
    // The && short-circuits, so the template is never launched without the private bus; --system
    // points dbusmock at the system bus, which here is the private one.
    return busDaemon() && m_service.start(QDBusConnection::systemBus(), kService,
                                          {QStringLiteral("--system"), QStringLiteral("--template"),
                                           QStringLiteral("upower")});
}

// Makes a blocking call and records a non-reply as a test failure while letting the test go on. It
// returns the first reply argument as a string (a device's object path for the add calls), or an
// empty string when the reply carries nothing.
QString UPowerService::mockCall(const QString& method, const QVariantList& args,
                                const QString& path) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QString UPowerService::addDischargingBattery(const QString& name, const QString& model,
                                             double percentage, qint64 secondsToEmpty) const {
    return mockCall(QStringLiteral("AddDischargingBattery"),
                    {name, model, percentage, secondsToEmpty});
}

QString UPowerService::addChargingBattery(const QString& name, const QString& model,
                                          double percentage, qint64 secondsToFull) const {
    return mockCall(QStringLiteral("AddChargingBattery"), {name, model, percentage, secondsToFull});
}

QString UPowerService::addAC(const QString& name) const {
    return mockCall(QStringLiteral("AddAC"), {name, QStringLiteral("Mains")});
}

void UPowerService::setProperties(const QString& path, const QVariantMap& properties) const {
    // The template's devices carry only some of the properties: add the others first.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    get << QStringLiteral("org.freedesktop.UPower.Device");
    const QDBusMessage reply = QDBusConnection::systemBus().call(get);
    // With no reply arguments the map is empty, so every requested property is treated as missing
    // and added.
    const QVariantMap present = reply.arguments().isEmpty()
                                    ? QVariantMap()
                                    : qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (!present.contains(it.key()))
            mockCall(QStringLiteral("AddProperty"),
                     {QStringLiteral("org.freedesktop.UPower.Device"), it.key(),
                      QVariant::fromValue(QDBusVariant(it.value()))},
                     path);
    }
    // Sets every requested property in one call, including the ones just added.
    mockCall(QStringLiteral("SetDeviceProperties"),
             {QVariant::fromValue(QDBusObjectPath(path)), properties});
}

void UPowerService::removeDevice(const QString& path) const {
    mockCall(QStringLiteral("RemoveDevice"), {QVariant::fromValue(QDBusObjectPath(path))});
}

void UPowerService::setupDisplayDevice(uint state, double percentage, double energy,
                                       double energyFull, double energyRate, qint64 timeToEmpty,
                                       qint64 timeToFull) const {
    // The caller's seven values sit between fixed leading and trailing arguments; the test of two
    // batteries reads combined figures back from here.
    mockCall(QStringLiteral("SetupDisplayDevice"),
             {uint(2), state, percentage, energy, energyFull, energyRate, timeToEmpty, timeToFull,
              true, QString(), uint(1)});
}

} // namespace velto::test

namespace velto::test {

void UPowerService::hangDeviceList(double seconds) const {
    // Replaces EnumerateDevices with Python that sleeps and then returns an empty object-path
    // list. Every later call therefore hangs just as long and still lists no devices.
    mockCall(QStringLiteral("AddMethod"),
             {QStringLiteral("org.freedesktop.UPower"), QStringLiteral("EnumerateDevices"),
              QString(), QStringLiteral("ao"),
              QStringLiteral("import time; time.sleep(%1); ret = []").arg(seconds)});
}

int UPowerService::deviceListCalls() const {
    // GetMethodCalls on the manager path returns one (timestamp, arguments) structure per
    // EnumerateDevices call received; the count of structures is the answer.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("GetMethodCalls"));
    call << QStringLiteral("EnumerateDevices");
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    // -1 marks an unusable reply, which no real count can equal.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
        calls.beginStructure();
        // Both fields are read out so the argument moves on to the next structure, even though
        // only the count is used.
        qulonglong when = 0;
        QVariantList args;
        calls >> when >> args;
        calls.endStructure();
        ++count;
    }
    calls.endArray();
    return count;
}

} // namespace velto::test
