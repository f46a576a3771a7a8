#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace velto::test {

/**
 * An HTTPS server on 127.0.0.1 in the test's own thread: it works only while the
 * main loop runs, so a test that gets answers also shows that the client never
 * blocked the loop. It answers each path as route() says and any other path with
 * the default answer (404 until answer(), silent() or flood() sets another).
 *
 * Made without a certificate, start() makes one, trusted only through
 * certificatePath(); made with one, it serves with it at once.
 */
class LoopbackHttpsServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        /// Without a Content-Length the body ends when the connection closes.
        bool announceLength = true;
        QByteArray contentType = "application/rss+xml";
        QList<std::pair<QByteArray, QByteArray>> headers;
        /// Accept the request, then never answer it.
        bool neverAnswer = false;

        static Response feed(QByteArray body, bool announceLength = true);
        static Response answer(int status, QByteArray reason, QByteArray body = {});
        static Response redirect(QByteArray location);
        static Response silence();
    };

    LoopbackHttpsServer();
    /// Serves at once with the certificate and key in these PEM files.
    LoopbackHttpsServer(const QString& certificatePath, const QString& keyPath);

    /// False when the certificate could not be made or no port was free.
    bool start();
    QUrl url(const QString& path) const;
    /// https://127.0.0.1:<port>
    QString url() const;
    void route(const QString& path, Response response);

    /// Every other path: @p status with @p body as text (no body for 204 and 304).
    void answer(int status, QByteArray body);
    /// Every other path: the handshake completes and the request is read, never answered.
    void silent();
    /// Every other path: status 200, an address and then @p bytes of spaces, the length
    /// announced or not.
    void flood(qint64 bytes, bool announceLength);

    /// HTTP requests read so far (after a completed handshake).
    int requests() const { return static_cast<int>(m_requestedPaths.size()); }
    const QByteArray& lastRequestLine() const { return m_lastRequestLine; }
    /// The last request's line and headers.
    const QByteArray& lastRequest() const { return m_lastRequest; }
    /// The path of every request, in the order they came.
    const QStringList& requestedPaths() const { return m_requestedPaths; }
    /// The server's certificate in PEM: what the client trusts as its only authority.
    const QString& certificatePath() const { return m_certificatePath; }

private:
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& request);

    QSslServer m_server;
    QString m_certificatePath;
    QHash<QString, Response> m_routes;
    Response m_default = Response::answer(404, "Not Found", "no such feed");
    QStringList m_requestedPaths;
    QByteArray m_lastRequestLine;
    QByteArray m_lastRequest;
};

/// A TCP port on 127.0.0.1 that accepts connections and never says anything, not even TLS.
class SilentServer : public QObject {
public:
    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url(const QString& path) const;

private:
    QTcpServer m_server;
};

} // namespace velto::test
