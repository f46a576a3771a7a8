/*
 * Serves readings on the bus over a named connection owned by this object. registerOn exports the
 * scriptable slots and signals, then claims the bus name without queueing. GetReadings asks the
 * source afresh on each call. Watch records callers by unique name, and a single
 * QDBusServiceWatcher forgets them when they leave the bus. changed() arms a single-shot timer
 * using the delay from delayBeforeSignal. send() emits the current list only while someone still
 * watches, and stamps the time it went out.
 */
#include "Readings/ReadingsService.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <cmath>
#include <limits>
#include <utility>

namespace velto {

namespace ReadingsBus {

void registerTypes() {
    qDBusRegisterMetaType<ServedReading>();
    qDBusRegisterMetaType<QList<ServedReading>>();
}

} // namespace ReadingsBus

QDBusArgument& operator<<(QDBusArgument& argument, const ServedReading& reading) {
    argument.beginStructure();
    argument << reading.key << reading.label << reading.value << reading.unit << reading.level;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ServedReading& reading) {
    argument.beginStructure();
    argument >> reading.key >> reading.label >> reading.value >> reading.unit >> reading.level;
    argument.endStructure();
    return argument;
}

// The connection name is built from the object's address in hex, so each service gets a connection
// of its own. m_lastSent starts as NaN so that the first change goes out at once.
ReadingsService::ReadingsService(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)),
      m_connectionName(
          QStringLiteral("velto-readings-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)),
      m_lastSent(std::numeric_limits<double>::quiet_NaN()) {
    ReadingsBus::registerTypes();
    m_clock.start();
    // The timer is single-shot and changed() only starts it when idle, so at most one signal is
    // ever pending.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReadingsService::send);
}

ReadingsService::~ReadingsService() {
    // The watcher was built on *m_bus, so it goes before the connection it uses.
    m_leaving.reset();
    if (!m_bus)
        return;
    if (m_registered)
        m_bus->unregisterService(ReadingsBus::kServiceName);
    m_bus->unregisterObject(ReadingsBus::kObjectPath);
    m_bus.reset();
    // Ends the named connection itself once this object's handle to it is gone.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool ReadingsService::registerOnSessionBus() {
    return registerOn(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
}

bool ReadingsService::registerOnBus(const QString& address) {
    return registerOn(QDBusConnection::connectToBus(address, m_connectionName));
}

// A connection of its own, so that the name and the object go with this service.
bool ReadingsService::registerOn(QDBusConnection bus) {
    // A second call keeps the first connection and repeats its outcome. m_bus stays set even after
    // a failure, so registration is attempted only once.
    if (m_bus)
        return m_registered;
    m_bus = std::make_unique<QDBusConnection>(std::move(bus));
    // Without a bus there is nobody to offer the readings to, and nothing to say.
    if (!m_bus->isConnected() || !m_bus->interface())
        return false;
    // The object is exported before the name is claimed. If the claim fails, the object is
    // withdrawn again below.
    if (!m_bus->registerObject(ReadingsBus::kObjectPath, this,
                               QDBusConnection::ExportScriptableSlots |
                                   QDBusConnection::ExportScriptableSignals)) {
        m_problem = QStringLiteral("%1 could not be offered").arg(ReadingsBus::kObjectPath);
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus->interface()->registerService(ReadingsBus::kServiceName,
                                            QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // A valid reply that is not ServiceRegistered means another process holds the name. An
        // invalid reply carries the bus error instead.
        m_problem =
            reply.isValid()
                ? QStringLiteral("%1 is held by another process").arg(ReadingsBus::kServiceName)
                : reply.error().message();
        m_bus->unregisterObject(ReadingsBus::kObjectPath);
        return false;
    }
    m_registered = true;
    return true;
}

void ReadingsService::changed() {
    // A signal already waiting reads the readings when it goes, so it carries this change too.
    if (m_timer.isActive() || m_watchers.empty())
        return;
    // For example, with an interval of 1 s, a last send at 10.0 and now at 10.3, the delay is 0.7
    // and the timer is set to 700 ms. ceil keeps the timer from firing before the gap is over.
    const double delay = ServedReadings::delayBeforeSignal(now(), m_lastSent, m_interval);
    m_timer.start(static_cast<int>(std::ceil(delay * 1000)));
}

QList<ServedReading> ReadingsService::GetReadings() const {
    return m_source ? m_source() : ServedReadingList();
}

void ReadingsService::Watch() {
    // Only a call over the bus has a message that names its sender.
    if (!calledFromDBus() || !m_bus)
        return;
    const QString caller = message().service();
    // The set keeps each unique name once, so a repeated Watch from the same caller changes
    // nothing.
    if (caller.isEmpty() || !m_watchers.insert(caller).second)
        return;
    if (!m_leaving) {
        // Created with no names, then given one per caller. A single watcher serves every client.
        m_leaving = std::make_unique<QDBusServiceWatcher>(
            QString(), *m_bus, QDBusServiceWatcher::WatchForUnregistration);
        connect(m_leaving.get(), &QDBusServiceWatcher::serviceUnregistered, this,
                &ReadingsService::forget);
    }
    m_leaving->addWatchedService(caller);
}

void ReadingsService::Unwatch() {
    if (calledFromDBus())
        forget(message().service());
}

void ReadingsService::forget(const QString& watcher) {
    // An unknown name erases nothing and is left alone. When no watchers remain, the pending
    // signal is dropped.
    if (m_watchers.erase(watcher) && m_leaving)
        m_leaving->removeWatchedService(watcher);
    if (m_watchers.empty())
        m_timer.stop();
}

void ReadingsService::send() {
    if (m_watchers.empty())
        return;
    // The stamp is taken at sending, so the next changed() measures its gap from this moment.
    m_lastSent = now();
    ++m_sent;
    Q_EMIT ReadingsChanged(GetReadings());
}

double ReadingsService::now() const {
    // Monotonic seconds since construction, on the same scale as m_lastSent.
    return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
}

} // namespace velto
