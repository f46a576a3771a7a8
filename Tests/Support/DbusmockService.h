#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velto::test {

/// A bus service played by python3-dbusmock, started from one of its templates and
/// stopped at the end; a test talks to it through the service's own interface and
/// dbusmock's org.freedesktop.DBus.Mock.
class DbusmockService {
public:
    /// The python3 that can run dbusmock, or an empty text where none can.
    static QString python();

    DbusmockService() = default;
    ~DbusmockService();
    DbusmockService(const DbusmockService&) = delete;
    DbusmockService& operator=(const DbusmockService&) = delete;

    /// Runs `python3 -m dbusmock` with @p arguments (the template and its parameters) and
    /// waits until @p name is on @p bus; false where dbusmock is missing or it did not come.
    bool start(const QDBusConnection& bus, const QString& name, const QStringList& arguments);
    /// Stops the service and waits until its name is gone from the bus.
    void stop();

private:
    bool onBus() const;

    QProcess m_process;
    QDBusConnection m_bus{QString()};
    QString m_name;
};

} // namespace velto::test
