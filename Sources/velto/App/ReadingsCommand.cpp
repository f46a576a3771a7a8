/*
 * Acts as the client behind velto --readings: it calls the running instance's get method on the
 * session bus and prints the answer as one JSON line. In follow mode it first connects to the
 * change signal and to the service's unregistration, and asks to be watched. It then runs the
 * event loop, printing each change until a stop signal or the instance's exit ends it. Signals
 * reach the loop through a socket pair that the handler writes and a QSocketNotifier reads.
 */
#include "App/ReadingsCommand.h"

#include "App/Console.h"
#include "Readings/ReadingsService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace velto::ReadingsCommand {

namespace {

constexpr int kCallTimeoutMilliseconds = 5000;
// Global so that the signal handler can reach the write end; index 0 is read by the notifier and
// index 1 is written by the handler.
int g_signalPipe[2] = {-1, -1};

void writeLine(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

/// Prints the list that an answer or a ReadingsChanged signal carries; false when it
/// carries none.
bool printReadings(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Both the marshalled argument type and the signature a(ssdss) must match before the list is
    // decoded, so an unexpected answer is reported rather than misread.
    if (arguments.isEmpty() || arguments.front().userType() != qMetaTypeId<QDBusArgument>() ||
        message.signature() != QLatin1String("a(ssdss)"))
        return false;
    writeLine(ServedReadings::jsonLine(
        qdbus_cast<QList<ServedReading>>(arguments.front().value<QDBusArgument>())));
    return true;
}

// A QObject with a slot, because QDBusConnection::connect takes a receiver and a SLOT() signature;
// the result of printReadings is dropped for signals.
class ChangePrinter final : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void print(const QDBusMessage& message) { printReadings(message); }
};

void onStopSignal(int) {
    // The handler does nothing but write one byte, and the socket is non-blocking, so it never
    // stalls inside the signal.
    const char byte = 1;
    // Nothing to do when the pipe is full: one byte already says stop.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

/// SIGINT and SIGTERM end the loop with status 0, between two events.
std::unique_ptr<QSocketNotifier> stopOnSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return nullptr;
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    // The byte is never read; the first activation ends the loop.
    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                     [] { QCoreApplication::exit(0); });
    return notifier;
}

QString noInstanceLine() {
    return QStringLiteral("velto: no running velto offers its readings on the session bus (%1)")
        .arg(ReadingsBus::kServiceName);
}

} // namespace

int run(bool follow) {
    // The reading types are registered before any reply is demarshalled.
    ReadingsBus::registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Console::printError(QStringLiteral("velto: no session bus, so no running velto to ask"));
        return 1;
    }

    // Listening starts before the first answer, so that no change falls in between.
    ChangePrinter printer;
    QDBusServiceWatcher watcher(ReadingsBus::kServiceName, bus,
                                QDBusServiceWatcher::WatchForUnregistration);
    std::unique_ptr<QSocketNotifier> stop;
    if (follow) {
        stop = stopOnSignals();
        bus.connect(ReadingsBus::kServiceName, ReadingsBus::kObjectPath, ReadingsBus::kInterface,
                    ReadingsBus::kChangedSignal, &printer, SLOT(print(QDBusMessage)));
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [] {
            Console::printError(QStringLiteral("velto: the running velto has ended"));
            QCoreApplication::exit(1);
        });
        // Changes are signalled only to clients that watch; the watch ends with this
        // process. Asked before the readings, on the same connection, so it is in place
        // when they are answered.
        bus.call(QDBusMessage::createMethodCall(ReadingsBus::kServiceName, ReadingsBus::kObjectPath,
                                                ReadingsBus::kInterface, ReadingsBus::kWatchMethod),
                 QDBus::NoBlock);
    }

    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(ReadingsBus::kServiceName, ReadingsBus::kObjectPath,
                                                ReadingsBus::kInterface, ReadingsBus::kGetMethod),
                 QDBus::Block, kCallTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString error = reply.errorName();
        // These two errors mean no process owns the name; any other error, a timeout included,
        // reads as an unanswered call.
        const bool absent = error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        Console::printError(absent ? noInstanceLine()
                                   : QStringLiteral("velto: the running velto did not answer: %1")
                                         .arg(reply.errorMessage()));
        return 1;
    }
    if (!printReadings(reply)) {
        Console::printError(
            QStringLiteral("velto: the running velto answered with %1, not a list of readings")
                .arg(reply.signature()));
        return 1;
    }
    if (!follow)
        return 0;
    // Stays in the loop until a stop signal exits with 0 or the unregistration handler exits with
    // 1.
    return QCoreApplication::exec();
}

} // namespace velto::ReadingsCommand

#include "ReadingsCommand.moc"
