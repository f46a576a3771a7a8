#pragma once

#include "Base/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QDBusConnection;

namespace velto::platform {

class LocalLineServer;

/**
 * One running copy of the application per user. The first launch claims a
 * name and listens; a later launch finds it, asks it to reopen, and can then
 * exit. On the session bus the name is a well-known bus name with the method
 * org.velto.Application.Reopen at /org/velto/Application; without a bus it is
 * a local socket in the user's private folder (SocketFolder), claimed under a
 * lock file so that two launches at the same moment can't both win. Only a
 * listener of this very user is handed over to, and only requests of this
 * user are obeyed (the peer's credentials, SO_PEERCRED).
 *
 * Requests arrive on the main thread, one turn of the loop after the asking
 * launch got its answer. Requests that arrive before a handler is set are
 * kept (as one) and delivered when it is.
 */
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Channel { SessionBus, LocalSocket };
    enum class Outcome {
        /// This process holds the name and listens.
        Claimed,
        /// Another process holds the name and took the request.
        HandedOver,
        /// Neither: no bus or socket could be used, or the holder did not answer.
        Unavailable,
    };

    static constexpr int kDefaultTimeoutMilliseconds = 3000;

    SingleInstance(QString name, Channel channel, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// The session bus when one is reachable, else the local socket.
    static Channel preferredChannel();
    /// <name>.socket in the user's private folder, which is made when it is
    /// not there; a line saying why not when the folder may not be used.
    static Result<QString> socketPath(const QString& name);

    /**
     * Claims the name or, when another process holds it, asks that one to
     * reopen, waiting up to @p timeoutMilliseconds for its answer (the event
     * loop runs meanwhile). Call once.
     */
    Outcome claimOrHandOver(int timeoutMilliseconds = kDefaultTimeoutMilliseconds);

    bool isClaimed() const { return m_claimed; }
    /// Why the last claim was Unavailable, when something is wrong that the
    /// user should hear of (a refused folder, a listener of another user).
    const QString& problem() const { return m_problem; }
    const QString& name() const { return m_name; }

    /// Runs @p handler for each request from another launch, while @p context lives.
    void setOnRequest(QObject* context, std::function<void()> handler);

    /// Takes one request as if another launch had sent it.
    void receiveRequest();

private:
    Outcome claimOverBus(int timeoutMilliseconds);
    Outcome claimOverSocket(int timeoutMilliseconds);

    QString m_name;
    QString m_problem;
    Channel m_channel;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_bus;
    QObject* m_receiver = nullptr;
    std::unique_ptr<LocalLineServer> m_server;
    bool m_claimed = false;
    bool m_pending = false;
    QPointer<QObject> m_context;
    bool m_hasHandler = false;
    std::function<void()> m_handler;
};

} // namespace velto::platform
