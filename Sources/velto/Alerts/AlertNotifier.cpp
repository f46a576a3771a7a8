/*
 * Shows one desktop notification per alert rule through the freedesktop notification service on a
 * D-Bus connection, and updates it in place by passing back the id the server returned. Each
 * rule's RuleState in m_rules records the shown id, whether a Notify call is awaiting its answer,
 * the latest text waiting to go out and a withdrawal that came in the meantime. notify() and
 * withdraw() change that state, and sent() settles it when the asynchronous answer arrives, then
 * sends whatever was queued. A service watcher bumps m_generation when the server's owner changes,
 * drops the old ids and asks the new server's capabilities again, so answers from the old server
 * are ignored. An entry is erased once it has no shown id, no call in flight and nothing queued.
 */
#include "Alerts/AlertNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace velto {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("velto");
const QString kAppIcon = QStringLiteral("org.velto.velto");
const QString kSnoozeAction = QStringLiteral("snooze");
const QString kOpenAction = QStringLiteral("open");

// A server that takes longer than this is treated as absent for that call.
constexpr int kCallTimeoutMs = 5000;
// Let the server choose how long a notification stays.
constexpr int kServerDefaultExpiry = -1;

// Builds a method call on the notification service; callers append the arguments with <<.
QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

AlertNotifier::AlertNotifier(QObject* parent)
    : AlertNotifier(QDBusConnection::sessionBus(), parent) {}

AlertNotifier::AlertNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    // With no connection there is no server to ask, so capabilities count as known with no
    // actions. No watcher or signal is set up, and notify() returns early.
    if (!m_bus.isConnected()) {
        m_capabilitiesKnown = true;
        return;
    }
    m_watcher =
        new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                serverChanged(newOwner);
            });
    // Connected by the well-known name, the bus delivers only what its
    // current owner sends, whichever server that is.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
    // Until this answer arrives, m_capabilitiesKnown is false and notify() only queues.
    askCapabilities();
}

AlertNotifier::~AlertNotifier() = default;

void AlertNotifier::notify(const QString& ruleId, const QString& summary, const QString& body) {
    if (!m_bus.isConnected())
        return;
    // operator[] creates the entry for a new rule, so a queued text or send() always has somewhere
    // to live.
    RuleState& state = m_rules[ruleId];
    const Content content{summary, body};
    // One Notify per rule at a time: a second one sent before the first is
    // answered would carry no id to replace and stack a second notification.
    // Until the capabilities are known it is not yet clear whether to offer
    // actions.
    if (state.sending || !m_capabilitiesKnown) {
        // A later call overwrites the earlier queued text, so several notify() calls during one
        // pending Notify produce a single update. Clearing withdrawn lets a notify() that follows
        // a withdraw() take effect.
        state.queued = content;
        state.withdrawn = false;
        return;
    }
    send(ruleId, content);
}

void AlertNotifier::withdraw(const QString& ruleId) {
    const auto found = m_rules.find(ruleId);
    if (found == m_rules.end())
        return;
    found->queued.reset();
    // There is no id to close while Notify is pending, so sent() closes the id it gets back
    // instead.
    if (found->sending) {
        found->withdrawn = true;
        return;
    }
    if (found->id != 0)
        close(found->id);
    m_rules.erase(found);
}

void AlertNotifier::askCapabilities() {
    m_capabilitiesKnown = false;
    m_offersActions = false;
    // The lambda compares this against m_generation to spot an answer that arrives after the
    // server has changed.
    const int generation = m_generation;
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // An answer from a server that has since gone says nothing of the current one.
                if (generation != m_generation)
                    return;
                const QDBusPendingReply<QStringList> reply = *finished;
                // An error or timeout counts as no actions. Capabilities still become known, so
                // queued texts are not held back.
                m_offersActions =
                    !reply.isError() && reply.value().contains(QStringLiteral("actions"));
                m_capabilitiesKnown = true;
                Q_EMIT capabilitiesLearned();
                flushQueued();
            });
}

void AlertNotifier::serverChanged(const QString& newOwner) {
    ++m_generation;
    // The notifications shown belonged to the server that left; the next
    // notify() of each rule starts afresh.
    for (auto it = m_rules.begin(); it != m_rules.end();) {
        // Ids from the old server mean nothing to a new one, and sending 0 as the replaces id asks
        // for a fresh notification. Entries with a call in flight or a queued text stay, so that
        // sent() or flushQueued() can settle them.
        it->id = 0;
        if (!it->sending && !it->queued)
            it = m_rules.erase(it);
        else
            ++it;
    }
    // An empty owner means the service has gone. There is nothing to ask, so waiting texts are
    // released at once.
    if (newOwner.isEmpty()) {
        m_offersActions = false;
        m_capabilitiesKnown = true;
        flushQueued();
    } else {
        askCapabilities();
    }
}

void AlertNotifier::send(const QString& ruleId, const Content& content) {
    RuleState& state = m_rules[ruleId];
    state.sending = true;
    state.withdrawn = false;
    // The content being sent now supersedes anything that was queued.
    state.queued.reset();

    QStringList actions;
    if (m_offersActions)
        actions << kSnoozeAction << tr("Snooze 1 hour") << kOpenAction << tr("Open velto");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kAppIcon}};
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Notify's argument order: app name, replaces id (0 for a new notification), icon, summary,
    // body, actions, hints, expiry.
    message << kAppName << state.id << kAppIcon << content.summary << content.body << actions
            << hints << kServerDefaultExpiry;

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ruleId](QDBusPendingCallWatcher* finished) { sent(ruleId, finished); });
}

void AlertNotifier::sent(const QString& ruleId, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const auto found = m_rules.find(ruleId);
    if (found == m_rules.end())
        return;
    found->sending = false;
    const QDBusPendingReply<uint> reply = *call;
    // A failed call leaves nothing shown to remember; a missing server is no
    // error worth a line per alert.
    if (!reply.isError()) {
        if (found->withdrawn) {
            // A withdraw() arrived during the call, so the notification that was just created is
            // closed rather than kept.
            close(reply.value());
            found->id = 0;
        } else {
            found->id = reply.value();
        }
    }
    found->withdrawn = false;
    if (found->queued) {
        // If capabilities are not yet known, flushQueued() sends the text once they are; the
        // return keeps the entry alive either way.
        if (m_capabilitiesKnown) {
            const Content next = *found->queued;
            send(ruleId, next);
        }
        return;
    }
    if (found->id == 0)
        m_rules.erase(found);
}

void AlertNotifier::close(uint id) {
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call(QStringLiteral("CloseNotification")) << id, kCallTimeoutMs), this);
    // The reply is not read; the watcher only deletes itself.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

void AlertNotifier::flushQueued() {
    QList<QString> waiting;
    // Keys are collected first so that send() does not modify m_rules while it is being iterated.
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it) {
        if (it->queued && !it->sending)
            waiting << it.key();
    }
    for (const QString& ruleId : waiting) {
        const Content content = *m_rules[ruleId].queued;
        send(ruleId, content);
    }
}

QString AlertNotifier::ruleOf(uint id) const {
    // Id 0 marks a rule with no shown notification, so it must never match.
    if (id == 0)
        return {};
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it) {
        if (it->id == id)
            return it.key();
    }
    return {};
}

void AlertNotifier::actionInvoked(uint id, const QString& actionKey) {
    const QString ruleId = ruleOf(id);
    // Ids held by no rule, such as other applications' notifications or ones this notifier has
    // already dropped, are ignored.
    if (ruleId.isEmpty())
        return;
    if (actionKey == kSnoozeAction)
        Q_EMIT snoozeRequested(ruleId);
    else if (actionKey == kOpenAction)
        Q_EMIT openRequested();
}

void AlertNotifier::notificationClosed(uint id, uint) {
    const QString ruleId = ruleOf(id);
    if (ruleId.isEmpty())
        return;
    RuleState& state = m_rules[ruleId];
    // The server or the user closed it, so the next notify() creates a new notification. The entry
    // stays while a send is in flight or a text is queued.
    state.id = 0;
    if (!state.sending && !state.queued)
        m_rules.remove(ruleId);
}

} // namespace velto
