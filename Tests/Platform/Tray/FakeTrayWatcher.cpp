#include "FakeTrayWatcher.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace velto::test {

namespace {
const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

FakeTrayWatcher::FakeTrayWatcher()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("fake-tray-watcher"))),
      m_items(new QDBusServiceWatcher(QString(), m_connection,
                                      QDBusServiceWatcher::WatchForUnregistration, this)) {
    // A real watcher forgets an item whose bus name goes away.
    connect(m_items, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        m_items->removeWatchedService(name);
        // A name no longer listed is not reported, as after leave cleared the list.
        if (m_registered.removeAll(name) == 0)
            return;
        m_unregistered.append(name);
        Q_EMIT StatusNotifierItemUnregistered(name);
    });
    m_connection.registerObject(kPath, this,
                                QDBusConnection::ExportAllSlots |
                                    QDBusConnection::ExportAllProperties |
                                    QDBusConnection::ExportAllSignals);
}

FakeTrayWatcher::~FakeTrayWatcher() {
    leave();
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-tray-watcher"));
}

bool FakeTrayWatcher::join() {
    return m_connection.registerService(kService);
}

void FakeTrayWatcher::leave() {
    m_connection.unregisterService(kService);
    m_registered.clear();
    m_items->setWatchedServices({});
}

void FakeTrayWatcher::announceHost() {
    m_hostRegistered = true;
    m_connection.send(QDBusMessage::createSignal(kPath, kService,
                                                 QStringLiteral("StatusNotifierHostRegistered")));
}

void FakeTrayWatcher::RegisterStatusNotifierItem(const QString& service) {
    // m_refusing reaches 0 when setRefusing(true) is called or refuseAfter's count is used up, and
    // a negative value takes every item; refuseAfter(2) takes two, then refuses.
    if (m_refusing == 0) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
        return;
    }
    if (m_refusing > 0)
        --m_refusing;
    // A path instead of a name means the caller's own name.
    const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
    // A repeated name is listed and watched once, yet each call still emits the signal.
    if (!m_registered.contains(name)) {
        m_registered.append(name);
        m_items->addWatchedService(name);
    }
    Q_EMIT StatusNotifierItemRegistered(name);
}

} // namespace velto::test
