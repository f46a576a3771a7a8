#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace velto::test {

/// A plain HTTP server on 127.0.0.1 that answers every request alike, or accepts it and
/// never answers. It works only while the main loop runs.
class PlainHttpServer : public QObject {
public:
    PlainHttpServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void answer(int status, QByteArray body, QByteArray type = "application/json") {
        m_status = status;
        m_body = std::move(body);
        m_type = std::move(type);
        m_silent = false;
    }
    /// Accepts and reads requests, answers none.
    void silent() { m_silent = true; }

    /// The line and headers of each request, in the order they came.
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray& head = m_pending[socket];
            head += socket->readAll();
            if (!head.contains("\r\n\r\n"))
                return;
            m_requests.append(head.left(head.indexOf("\r\n\r\n")));
            if (m_silent)
                return;
            socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\nContent-Type: " +
                          m_type + "\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                          "\r\nConnection: close\r\n\r\n" + m_body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QByteArray> m_requests;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_type;
    bool m_silent = false;
};

} // namespace velto::test
