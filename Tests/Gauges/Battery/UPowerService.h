#pragma once

#include "Support/DbusmockService.h"

#include <QProcess>
#include <QString>
#include <QVariantMap>

namespace velto::test {

/**
 * The UPower service on a private system bus: a dbus-daemon of the test's own, which
 * DBUS_SYSTEM_BUS_ADDRESS names for the rest of the process, and python3-dbusmock's
 * upower template on it, given devices through dbusmock's own interface.
 */
class UPowerService {
public:
    UPowerService() = default;
    UPowerService(const UPowerService&) = delete;
    UPowerService& operator=(const UPowerService&) = delete;

    /// Starts the private bus once per process and points the system bus at it; false
    /// where no dbus-daemon runs here. Call before anything touches the system bus.
    static bool startSystemBus();
    /// Stops the private bus (at the end of the test program).
    static void stopSystemBus();

    /// Starts the service and waits until it owns its name; false where python3-dbusmock
    /// is missing or the service did not come.
    bool start();
    /// Stops the service and waits until its name is gone from the bus.
    void stop() { m_service.stop(); }

    /// The template's devices; each returns the device's object path.
    QString addDischargingBattery(const QString& name, const QString& model, double percentage,
                                  qint64 secondsToEmpty) const;
    QString addChargingBattery(const QString& name, const QString& model, double percentage,
                               qint64 secondsToFull) const;
    QString addAC(const QString& name) const;
    /// Sets, or adds, the device's properties.
    void setProperties(const QString& path, const QVariantMap& properties) const;
    void removeDevice(const QString& path) const;
    /// Makes EnumerateDevices answer only after @p seconds: a service that hangs.
    void hangDeviceList(double seconds) const;
    /// How many times EnumerateDevices was called.
    int deviceListCalls() const;
    /// Sets the display device, the service's sum of its batteries.
    void setupDisplayDevice(uint state, double percentage, double energy, double energyFull,
                            double energyRate, qint64 timeToEmpty, qint64 timeToFull) const;

private:
    QString mockCall(const QString& method, const QVariantList& args,
                     const QString& path = QStringLiteral("/org/freedesktop/UPower")) const;

    DbusmockService m_service;
};

} // namespace velto::test
