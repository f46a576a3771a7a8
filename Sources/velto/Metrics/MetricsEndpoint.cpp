#include "Metrics/MetricsEndpoint.h"

#include "Metrics/MetricsHttp.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <string_view>

namespace velto {
namespace {

// Set on a socket once its answer is on its way; what it sends after is dropped.
constexpr char kAnswered[] = "veltoAnswered";

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

MetricsEndpoint::MetricsEndpoint(QObject* parent) : MetricsEndpoint(Limits{}, parent) {}

MetricsEndpoint::MetricsEndpoint(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits) {
    m_limits.headBytes = std::max<qsizetype>(m_limits.headBytes, 64);
    m_limits.connections = std::max(m_limits.connections, 1);
    connect(&m_server, &QTcpServer::newConnection, this, &MetricsEndpoint::accept);
}

MetricsEndpoint::~MetricsEndpoint() {
    // The server deletes the sockets it still owns; they must not count down here then.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        QObject::disconnect(socket, nullptr, this, nullptr);
    }
    m_server.close();
}

bool MetricsEndpoint::listen(const QHostAddress& address, quint16 port) {
    m_server.close();
    return m_server.listen(address, port);
}

void MetricsEndpoint::close() {
    m_server.close();
    // Every connection's socket is a child of the server; aborting one deletes it later.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->abort();
    }
}

bool MetricsEndpoint::isListening() const {
    return m_server.isListening();
}

quint16 MetricsEndpoint::port() const {
    return m_server.serverPort();
}

QString MetricsEndpoint::errorString() const {
    return m_server.errorString();
}

void MetricsEndpoint::setText(const QByteArray& text) {
    m_text = text;
}

void MetricsEndpoint::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(m_limits.headBytes);
        // Even a connection turned away must be gone by the deadline. The timer is the
        // socket's own, so it goes with the socket: a single-shot timer bound to the socket
        // would stay registered for the whole deadline after every quick scrape, and a busy
        // client would pile thousands of them into the event loop's timer list.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        deadline->start(m_limits.deadlineMs);
        if (m_open >= m_limits.connections) {
            socket->setProperty(kAnswered, true);
            respond(socket, bytes(MetricsHttp::errorResponse(503)));
            continue;
        }
        ++m_open;
        m_peak = std::max(m_peak, m_open);
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        readHead(socket);
    }
}

void MetricsEndpoint::readHead(QTcpSocket* socket) {
    if (socket->property(kAnswered).toBool()) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    // The head stays in the socket's buffer, which never holds more than the cap.
    const QByteArray received = socket->peek(m_limits.headBytes);
    m_largestBuffer = std::max(m_largestBuffer, socket->bytesAvailable());
    const std::string_view text(received.constData(), std::size_t(received.size()));
    const std::optional<std::size_t> size = MetricsHttp::headSize(text);
    MetricsHttp::Answer answer;
    if (size) {
        answer = MetricsHttp::answer(text.substr(0, *size));
    } else if (received.size() >= m_limits.headBytes) {
        answer = MetricsHttp::overflow(text);
    } else {
        return;
    }
    socket->setProperty(kAnswered, true);
    socket->skip(socket->bytesAvailable());
    if (answer.status != 200) {
        respond(socket, bytes(MetricsHttp::errorResponse(answer.status)));
        return;
    }
    QByteArray response = bytes(
        MetricsHttp::responseHead(200, std::size_t(m_text.size()), MetricsHttp::kContentType));
    if (!answer.headOnly) {
        response += m_text;
    }
    respond(socket, std::move(response));
}

void MetricsEndpoint::respond(QTcpSocket* socket, QByteArray response) {
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace velto
