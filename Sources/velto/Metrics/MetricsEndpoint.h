#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <deque>
#include <unordered_set>

class QTcpSocket;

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
 * answer at most; a kept connection stays idle for a limited time. Connections beyond a
 * maximum first close the one idle longest, else are answered 503 and closed at once.
 * Everything runs on the event loop without waiting; main thread only.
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

    /// Starts serving on @p address and @p port (0 picks a free one); false, serving
    /// nothing, when the address cannot be bound (see errorString()). Listening again
    /// moves to the new address.
    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 9101);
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

private:
    void accept();
    void readHead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, QByteArray response);
    /// After an answer that keeps the connection: once it is sent, the next request is
    /// read, or the connection waits idle for one.
    void answerSent(QTcpSocket* socket);
    /// Closes the connection idle longest; false when none is idle.
    bool closeIdlest();
    void forgetIdle(QTcpSocket* socket);

    Limits m_limits;
    QTcpServer m_server;
    QByteArray m_text;
    /// The connections counted against the maximum.
    std::unordered_set<QTcpSocket*> m_open;
    /// Kept connections waiting for their next request, the one idle longest first.
    std::deque<QPointer<QTcpSocket>> m_idle;
    int m_peak = 0;
    qsizetype m_largestBuffer = 0;
    qint64 m_largestBacklog = 0;
};

} // namespace velto
