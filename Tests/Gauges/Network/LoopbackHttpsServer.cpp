/*
 * Runs a TLS server on the loopback address for tests. The constructor loads a PEM certificate and
 * an EC key, listens on a port the system picks, and hands each accepted socket to serve().
 * serve() gathers request bytes until the header's blank line, counts the request and keeps its
 * first line. It then replies according to the mode last set by answer(), silent() or flood().
 * Each connection reads the shared mode fields when its request completes, so a test sets the mode
 * before the client connects.
 */
#include "LoopbackHttpsServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace velto::test {
namespace {

// Returns an empty array when the file cannot be opened, so a wrong path gives a null certificate
// or key rather than an error.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Covers only the statuses the tests send a body-less or plain answer with; any other status gets
// a placeholder phrase, and the number in the status line carries the meaning.
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpsServer::LoopbackHttpsServer(const QString& certificatePath, const QString& keyPath) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readFile(certificatePath)));
    // The key bytes are read as an EC key, so the key file must hold one.
    tls.setPrivateKey(QSslKey(readFile(keyPath), QSsl::Ec));
    // The server asks no client for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    // QSslServer offers a connection only once its handshake is done, so a client that refuses the
    // certificate never reaches serve() and is never counted; the loop drains every pending
    // connection per signal.
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            serve(static_cast<QSslSocket*>(socket));
        }
    });
    // With no port given, the system picks a free one, which url() reads back.
    m_server.listen(QHostAddress::LocalHost);
}

void LoopbackHttpsServer::answer(int status, QByteArray body) {
    m_mode = Mode::Answer;
    m_status = status;
    m_body = std::move(body);
}

void LoopbackHttpsServer::flood(qint64 bytes, bool announceLength) {
    m_mode = Mode::Flood;
    m_floodBytes = bytes;
    m_announceLength = announceLength;
}

QString LoopbackHttpsServer::url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

void LoopbackHttpsServer::serve(QSslSocket* socket) {
    // Parenting ties the socket's life to the server; the lambda's context is the socket, so the
    // connection ends with it.
    socket->setParent(&m_server);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
        // After the reply, further bytes are read and discarded so they do not pile up.
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        // Bytes so far live in a socket property because one request may arrive over several
        // readyRead signals.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        socket->setProperty("answered", true);
        ++m_requests;
        // Everything before the first CRLF, e.g. GET / HTTP/1.1.
        m_lastRequestLine = request.left(request.indexOf("\r\n"));
        // Silent writes nothing and never disconnects, so the client must give up on its own.
        if (m_mode == Mode::Silent) {
            return;
        }
        QByteArray head;
        if (m_mode == Mode::Flood) {
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
            if (m_announceLength) {
                // The 11 counts the characters of the address written ahead of the spaces.
                head += "Content-Length: " + QByteArray::number(m_floodBytes + 11) + "\r\n";
            }
            // A valid address buried in white space: only the size makes it no answer.
            socket->write(head + "\r\n203.0.113.9");
            // Spaces go out in 64 KiB chunks: 4 MiB takes 64 writes.
            const QByteArray chunk(64 * 1024, ' ');
            for (qint64 sent = 0; sent < m_floodBytes; sent += chunk.size()) {
                socket->write(chunk);
            }
        } else {
            head = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + reason(m_status) +
                   "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
            // 204 and 304 carry no body by definition.
            if (m_status != 204 && m_status != 304) {
                head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
                socket->write(head + "\r\n" + m_body);
            } else {
                socket->write(head + "\r\n");
            }
        }
        // Qt sends the queued reply before it closes the connection.
        socket->disconnectFromHost();
    });
}

} // namespace velto::test
