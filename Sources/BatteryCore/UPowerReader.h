#pragma once

#include "BatteryCore/BatterySnapshot.h"
#include "BatteryCore/UPowerRules.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QDBusServiceWatcher;

namespace velto {

/**
 * Reads the computer's batteries from the UPower service (org.freedesktop.UPower) on a
 * bus, the system bus on a running system.
 *
 * The device list is asked for once (EnumerateDevices, each device's type kept) and again
 * only after the service says a device came or went, restarts, or a device's read fails;
 * each read then asks only for the batteries' properties, one call each, and for the
 * display device's where there are two batteries or more. Every call gives up after a
 * short timeout, so a hung service never holds the caller long; after one timed out the
 * service is left alone for a number of reads, and the caller reads the kernel's files.
 */
class UPowerReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 250;
    /// Reads that leave the service alone after a call of it timed out.
    static constexpr int kQuietReadsAfterTimeout = 30;

    explicit UPowerReader(QDBusConnection bus, int timeoutMs = kDefaultTimeoutMs,
                          QObject* parent = nullptr);
    ~UPowerReader() override;

    /// Whether the service is on the bus, or the bus can start it: a read is worth trying.
    bool available() const { return m_available; }

    /// The batteries present now and all of them as one, or absent when the service is
    /// not on the bus or did not answer. A service without batteries gives an empty list.
    std::optional<BatterySnapshot> read();

private Q_SLOTS:
    /// The service said a device came or went.
    void forgetDevicesSlot() { forgetDevices(); }

private:
    /// One blocking call of the service with the timeout; notes whether it timed out.
    QDBusMessage ask(const QDBusMessage& call);
    /// The listed batteries' figures, absent when one's read failed.
    std::optional<BatterySnapshot> readListed();
    /// Asks for the device list again and keeps the batteries' paths; false on a failure.
    bool list();
    /// One device's properties, absent when the call failed.
    std::optional<UPowerRules::Device> device(const QString& path);
    void forgetDevices();

    QDBusConnection m_bus;
    int m_timeoutMs;
    bool m_available = false;
    bool m_listed = false;
    bool m_timedOut = false;
    int m_quietReads = 0;
    QStringList m_batteryPaths;
    QString m_displayPath;
    QDBusServiceWatcher* m_watcher;
};

} // namespace velto
