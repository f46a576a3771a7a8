/*
 * Runs python3-dbusmock as a child process and ties its life to a bus name. start picks a python3
 * that can import dbusmock, launches it with the caller's template arguments, then polls every 20
 * ms while running the event loop. It stops when the name is registered, the process dies, or 20 s
 * pass. stop terminates the process, kills it after 10 s, then waits until the name leaves the
 * bus.
 */
#include "Support/DbusmockService.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace velto::test {

QString DbusmockService::python() {
    // Debian's own python3 first: a python3 earlier on PATH may lack Debian's modules.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& candidate : candidates) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        // A candidate counts only if importing dbusmock exits normally with code 0 within 20 s;
        // otherwise the next candidate is tried.
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return candidate;
    }
    return {};
}

DbusmockService::~DbusmockService() {
    stop();
}

bool DbusmockService::onBus() const {
    QDBusConnectionInterface* daemon = m_bus.interface();
    return daemon && daemon->isServiceRegistered(m_name).value();
}

bool DbusmockService::start(const QDBusConnection& bus, const QString& name,
                            const QStringList& arguments) {
    const QString program = python();
    if (program.isEmpty())
        return false;
    m_bus = bus;
    m_name = name;
    // dbusmock's stderr goes to the test's own stderr, so its errors show in the test log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program,
                    QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    while (!onBus()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void DbusmockService::stop() {
    // Returns at once when no process runs, so the destructor does nothing after an earlier stop
    // or a failed start.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QDeadlineTimer deadline(10000);
    // Waiting for the name to go keeps a following start from taking the old service's
    // registration for the new one.
    while (onBus() && !deadline.hasExpired())
        QTest::qWait(20);
}

} // namespace velto::test
