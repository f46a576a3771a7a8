#include "Metrics/MetricsEndpoint.h"

#include "Metrics/MetricsHttp.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <string_view>

namespace velto {
namespace {

// Set on a socket once its last answer is on its way; what it sends after is dropped.
constexpr char kAnswered[] = "veltoAnswered";
// Set on a kept socket while an answer is being sent; its next request waits.
constexpr char kSending[] = "veltoSending";
// The name of a socket's deadline timer.
constexpr char kDeadline[] = "veltoDeadline";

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
        deadline->setObjectName(QLatin1String(kDeadline));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        deadline->start(m_limits.deadlineMs);
        if (int(m_open.size()) >= m_limits.connections && !closeIdlest()) {
            socket->setProperty(kAnswered, true);
            respond(socket, bytes(MetricsHttp::errorResponse(503)));
            continue;
        }
        m_open.insert(socket);
        m_peak = std::max(m_peak, int(m_open.size()));
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_open.erase(socket);
            forgetIdle(socket);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (socket->property(kSending).toBool() && socket->bytesToWrite() == 0) {
                answerSent(socket);
            }
        });
        readHead(socket);
    }
}

void MetricsEndpoint::readHead(QTcpSocket* socket) {
    if (socket->property(kAnswered).toBool()) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    // The next request waits until the answer before it is sent: a client sending
    // requests without reading its answers makes velto hold one answer, not many.
    if (socket->property(kSending).toBool() || socket->bytesAvailable() == 0) {
        return;
    }
    const auto idle = std::find(m_idle.begin(), m_idle.end(), socket);
    if (idle != m_idle.end()) {
        m_idle.erase(idle);
        if (auto* deadline = socket->findChild<QTimer*>(QLatin1String(kDeadline))) {
            deadline->start(m_limits.deadlineMs);
        }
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
    if (answer.status != 200 || !answer.keepAlive) {
        socket->setProperty(kAnswered, true);
        socket->skip(socket->bytesAvailable());
    } else {
        // Only this request's head: another may already follow it.
        socket->skip(qint64(*size));
    }
    if (answer.status != 200) {
        respond(socket, bytes(MetricsHttp::errorResponse(answer.status)));
        return;
    }
    QByteArray response = bytes(MetricsHttp::responseHead(
        200, std::size_t(m_text.size()), MetricsHttp::kContentType, answer.keepAlive));
    if (!answer.headOnly) {
        response += m_text;
    }
    if (!answer.keepAlive) {
        respond(socket, std::move(response));
        return;
    }
    socket->setProperty(kSending, true);
    socket->write(response);
    m_largestBacklog = std::max(m_largestBacklog, socket->bytesToWrite());
    // Sent now rather than on the next turn of the loop: an answer fits the socket's
    // buffer, so a kept connection is ready for its next request at once.
    socket->flush();
    if (socket->property(kSending).toBool() && socket->bytesToWrite() == 0) {
        answerSent(socket);
    }
}

void MetricsEndpoint::answerSent(QTcpSocket* socket) {
    socket->setProperty(kSending, false);
    auto* deadline = socket->findChild<QTimer*>(QLatin1String(kDeadline));
    if (socket->bytesAvailable() > 0) {
        // The next request, sent before this answer went out, has a deadline of its own.
        if (deadline) {
            deadline->start(m_limits.deadlineMs);
        }
        readHead(socket);
        return;
    }
    m_idle.emplace_back(socket);
    if (deadline) {
        deadline->start(m_limits.idleMs);
    }
}

bool MetricsEndpoint::closeIdlest() {
    while (!m_idle.empty()) {
        const QPointer<QTcpSocket> socket = m_idle.front();
        m_idle.pop_front();
        if (socket) {
            // Counted off now: its deletion comes on a later turn of the loop.
            m_open.erase(socket.data());
            socket->abort();
            return true;
        }
    }
    return false;
}

void MetricsEndpoint::forgetIdle(QTcpSocket* socket) {
    m_idle.erase(std::remove_if(m_idle.begin(), m_idle.end(),
                                [socket](const QPointer<QTcpSocket>& idle) {
                                    return idle.isNull() || idle.data() == socket;
                                }),
                 m_idle.end());
}

void MetricsEndpoint::respond(QTcpSocket* socket, QByteArray response) {
    socket->write(response);
    socket->flush();
    socket->disconnectFromHost();
}

} // namespace velto
