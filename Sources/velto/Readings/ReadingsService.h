#pragma once

#include "Readings/ServedReadings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>

namespace velto {

/**
 * velto's readings on the session bus, for scripts.
 *
 * Bus name org.velto.Velto, object /org/velto/Readings, interface org.velto.Readings1:
 *  - method GetReadings() -> a(ssdss): every current reading as (key, label, value, unit,
 *    level), the words of ServedReadings; a value that cannot be read now is NaN;
 *  - signal ReadingsChanged(a(ssdss)): the same list after a change, at most one per
 *    refresh interval however many gauges tick in it, sent only while a client watches;
 *  - methods Watch() and Unwatch(): the caller asks for the signal, and no longer. A watch
 *    ends with the caller's connection to the bus too. Without a watcher velto marshals
 *    and broadcasts nothing: a signal every second that nobody hears would be most of
 *    what velto costs while idle.
 */
namespace ReadingsBus {
inline const QString kServiceName = QStringLiteral("org.velto.Velto");
inline const QString kObjectPath = QStringLiteral("/org/velto/Readings");
inline const QString kInterface = QStringLiteral("org.velto.Readings1");
inline const QString kChangedSignal = QStringLiteral("ReadingsChanged");
inline const QString kGetMethod = QStringLiteral("GetReadings");
inline const QString kWatchMethod = QStringLiteral("Watch");
inline const QString kUnwatchMethod = QStringLiteral("Unwatch");

/// Makes ServedReading and its list known to QtDBus; call before either crosses the bus.
void registerTypes();
} // namespace ReadingsBus

QDBusArgument& operator<<(QDBusArgument& argument, const ServedReading& reading);
const QDBusArgument& operator>>(const QDBusArgument& argument, ServedReading& reading);

/**
 * Offers what @p source returns on the session bus (ReadingsBus) and signals each change
 * it is told of through changed(), throttled to the interval. Main thread only.
 */
class ReadingsService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velto.Readings1")
public:
    using Source = std::function<ServedReadingList()>;

    explicit ReadingsService(Source source, QObject* parent = nullptr);
    ~ReadingsService() override;

    /**
     * Connects to the session bus of this process and takes the bus name; false, holding
     * nothing, when there is no bus or the name is another's. problem() then says why the
     * user should hear of, and is empty without a bus.
     */
    bool registerOnSessionBus();
    /// The same on @p address (a private bus in tests).
    bool registerOnBus(const QString& address);
    bool isRegistered() const { return m_registered; }
    const QString& problem() const { return m_problem; }

    /// Seconds between two change signals at the least.
    void setInterval(double seconds) { m_interval = seconds; }
    /// Something behind source() changed: while a client watches, a signal goes out now or
    /// once the interval allows.
    void changed();
    /// Signals sent so far.
    int signalsSent() const { return m_sent; }
    /// Clients watching now, by unique bus name.
    std::size_t watchers() const { return m_watchers.size(); }

public Q_SLOTS:
    Q_SCRIPTABLE QList<velto::ServedReading> GetReadings() const;
    /// The calling client is sent ReadingsChanged until it unwatches or leaves the bus.
    Q_SCRIPTABLE void Watch();
    Q_SCRIPTABLE void Unwatch();

Q_SIGNALS:
    Q_SCRIPTABLE void ReadingsChanged(const QList<velto::ServedReading>& readings);

private:
    bool registerOn(QDBusConnection bus);
    void send();
    void forget(const QString& watcher);
    double now() const;

    Source m_source;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_registered = false;
    QString m_problem;
    double m_interval = 1.0;
    double m_lastSent;
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_sent = 0;
    std::set<QString> m_watchers;
    std::unique_ptr<QDBusServiceWatcher> m_leaving;
};

} // namespace velto

Q_DECLARE_METATYPE(velto::ServedReading)
