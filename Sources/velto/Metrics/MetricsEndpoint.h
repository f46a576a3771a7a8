#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <deque>
#include <memory>
#include <unordered_set>

namespace velto {

/**
 * Serves the metrics text at GET /metrics over HTTP, for a Prometheus server to scrape.
 * It never samples: it answers with the text the caller last set, after each tick. It
 * listens only once told to, on the address the caller gives (the loopback address
 * unless the user chose another).
 *
 * A scrape over HTTP/1.1 keeps its connection open for the next one, as a Prometheus
 * server expects: a kept connection then costs only the request and its answer, not a
 * connect and a close each time.
 *
 * Bounded against slow and hostile clients: a request's head is read up to a cap
 * (longer ones are answered 414 or 431 and closed) and held only in the socket's own
 * read buffer, limited to that cap; each request has a deadline from its first byte (or
 * the accept) to the end of its answer, so a client trickling bytes, or one that never
 * reads its answer, is dropped; the next request on a connection is read only once the
 * answer before it has been sent, so a client that sends many without reading holds one
 * answer at most; a kept connection stays idle for a limited time. After its last answer
 * to a client that sent more than one request's head (a body, a second request, an error),
 * a connection shuts its sending side and reads until the client closes, so that what the
 * client still sends never resets the answer away. Connections beyond a
 * maximum first close one that only waits (for its client to close, else for its next
 * request), else are answered 503 and closed at once.
 * Everything runs on the event loop without waiting; main thread only.
 *
 * The listening socket and each connection are bare sockets with their notifiers rather
 * than QtNetwork's objects, which would load QtNetwork (and the libraries it brings) into
 * every velto, serving or not. For a connection it also means that a request
 * is one read into a buffer of the capped size and its answer one write of the cached
 * head and the text, without copying the text into a socket buffer, so that a scrape
 * costs the main thread little more than the wake-up it causes.
 */
class MetricsEndpoint final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        /// The most bytes of a request's head (request line and header fields).
        qsizetype headBytes = 8 * 1024;
        /// The time a request may take, from its first byte (or the accept) to the end
        /// of its answer.
        int deadlineMs = 5000;
        /// The most connections served at once.
        int connections = 32;
        /// The time a kept connection may wait for its next request: longer than the
        /// usual scrape intervals, so that a server scraping every 15 s or 1 min keeps it.
        int idleMs = 120'000;
    };

    explicit MetricsEndpoint(QObject* parent = nullptr);
    MetricsEndpoint(Limits limits, QObject* parent = nullptr);
    ~MetricsEndpoint() override;

    /// Starts serving on @p address (an IPv4 or IPv6 address in text) and @p port (0 picks
    /// a free one); false, serving nothing, when it is not an address or cannot be bound
    /// (see errorString()). Listening again moves to the new address.
    bool listen(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 9101);
    /// Whether @p text is an IPv4 or IPv6 address that listen() takes.
    static bool isAddress(const QString& text);
    /// Stops serving and drops every open connection.
    void close();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

    /// The text answered from now on; empty until first set.
    void setText(const QByteArray& text);

    /// Connections open now, kept ones idle between requests included.
    int openConnections() const { return int(m_open.size()); }
    /// The most connections served at once since start.
    int peakConnections() const { return m_peak; }
    /// The most request bytes any connection held at once since start.
    qsizetype largestRequestBuffer() const { return m_largestBuffer; }
    /// The most answer bytes any kept connection had waiting to be sent at once.
    qint64 largestAnswerBacklog() const { return m_largestBacklog; }
    /// The most bytes one turn of the loop threw away for a closing connection.
    qint64 largestDiscard() const { return m_largestDiscard; }

private:
    class Connection;
    friend class Connection;

    /// Accepts every connection waiting on the listening socket.
    void acceptWaiting();
    /// Takes the connected socket @p descriptor over: served, or turned away at the cap.
    void adopt(int descriptor);
    /// Reads what @p connection's client sent, and answers the requests it completes.
    void readable(Connection& connection);
    /// Answers the complete requests @p connection holds, one at a time; then waits for
    /// more, idle or not.
    void serve(Connection& connection);
    /// Sends what is left of @p connection's answer; true once all of it has gone.
    bool send(Connection& connection);
    /// After an answer has gone: closes, waits idle, or goes on to the next request
    /// already received (true).
    bool answered(Connection& connection);
    /// Closes @p connection and forgets it; it is deleted on a later turn of the loop.
    void drop(Connection& connection);
    /// Closes the connection that waits longest for its client to close, else the kept
    /// one idle longest; false when none waits.
    bool closeIdlest();

    Limits m_limits;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_accepting;
    QString m_error;
    QByteArray m_text;
    /// The heads of the answer with the text, for a kept connection and a closing one.
    QByteArray m_keptHead;
    QByteArray m_closingHead;
    /// The connections counted against the maximum.
    std::unordered_set<Connection*> m_open;
    /// Kept connections waiting for their next request, the one idle longest first.
    std::deque<Connection*> m_idle;
    /// Connections whose last answer has gone, waiting for their client to close, the
    /// oldest first.
    std::deque<Connection*> m_closing;
    int m_peak = 0;
    qsizetype m_largestBuffer = 0;
    qint64 m_largestBacklog = 0;
    qint64 m_largestDiscard = 0;
};

} // namespace velto
