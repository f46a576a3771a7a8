#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace velto {

/**
 * Shows alerts as desktop notifications through org.freedesktop.Notifications
 * on the session bus: one notification per alert rule, updated in place while
 * the alert lasts and closed when it clears. Where the notification server
 * offers actions, each notification carries "Snooze 1 hour" and "Open velto".
 *
 * Every bus call is asynchronous. Without a notification server nothing is
 * shown and nothing is printed; the caller's other signs of an alert are then
 * the whole alert.
 */
class AlertNotifier : public QObject {
    Q_OBJECT

public:
    /// Talks to the notification server on @p bus (the session bus by default).
    explicit AlertNotifier(QObject* parent = nullptr);
    explicit AlertNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~AlertNotifier() override;

    /**
     * Shows @p summary and @p body for @p ruleId, replacing what this rule's
     * notification showed if the user has not closed it. Calls made while
     * the server has not yet answered an earlier one for the rule are folded
     * into one update with the latest texts.
     */
    void notify(const QString& ruleId, const QString& summary, const QString& body);

    /// Closes @p ruleId's notification, if it shows one; the next notify() starts afresh.
    void withdraw(const QString& ruleId);

    /// Whether the current notification server lists "actions" among its capabilities.
    bool offersActions() const { return m_offersActions; }

    /// Whether the server's capabilities are known (asked and answered, or failed).
    bool knowsCapabilities() const { return m_capabilitiesKnown; }

Q_SIGNALS:
    /// The user chose "Snooze 1 hour" on @p ruleId's notification.
    void snoozeRequested(const QString& ruleId);
    /// The user chose "Open velto" on one of this notifier's notifications.
    void openRequested();
    /// The server's capabilities were (re)learned after it appeared or changed.
    void capabilitiesLearned();

private:
    struct Content {
        QString summary;
        QString body;
    };
    struct RuleState {
        uint id = 0;            // the server's id of the shown notification, 0 if none
        bool sending = false;   // a Notify is waiting for the server's answer
        bool withdrawn = false; // withdraw() came while a Notify was waiting
        std::optional<Content> queued;
    };

    void askCapabilities();
    void serverChanged(const QString& newOwner);
    void send(const QString& ruleId, const Content& content);
    void sent(const QString& ruleId, QDBusPendingCallWatcher* call);
    void close(uint id);
    void flushQueued();
    QString ruleOf(uint id) const;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, RuleState> m_rules;
    bool m_offersActions = false;
    bool m_capabilitiesKnown = false;
    // Counts notification servers seen; answers from an earlier one are stale.
    int m_generation = 0;
};

} // namespace velto
