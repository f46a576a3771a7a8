#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace velto {

/**
 * Serves the metrics text at GET /metrics over HTTP, for a Prometheus server to scrape.
 * It never samples: it answers with the text the caller last set, after each tick. It
 * listens only once told to, on the address the caller gives (the loopback address
 * unless the user chose another).
 *
 * Bounded against slow and hostile clients: a request's head is read up to a cap
 * (longer ones are answered 414 or 431 and closed) and held only in the socket's own
 * read buffer, limited to that cap; each connection has a deadline from its accept to
 * its close, so a client trickling bytes, or one that never reads its answer, is
 * dropped; connections beyond a maximum are answered 503 and closed at once. One
 * request per connection. Everything runs on the event loop without waiting; main
 * thread only.
 */
class MetricsEndpoint final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        /// The most bytes of a request's head (request line and header fields).
        qsizetype headBytes = 8 * 1024;
        /// The time a connection may stay open, from accept to close.
        int deadlineMs = 5000;
        /// The most connections served at once.
        int connections = 32;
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

    /// Connections being served now.
    int openConnections() const { return m_open; }
    /// The most connections served at once since start.
    int peakConnections() const { return m_peak; }
    /// The most request bytes any connection held at once since start.
    qsizetype largestRequestBuffer() const { return m_largestBuffer; }

private:
    void accept();
    void readHead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, QByteArray response);

    Limits m_limits;
    QTcpServer m_server;
    QByteArray m_text;
    int m_open = 0;
    int m_peak = 0;
    qsizetype m_largestBuffer = 0;
};

} // namespace velto
