#include "Metrics/MetricsEndpoint.h"

#include "Metrics/MetricsHttp.h"

#include <QBasicTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace velto {
namespace {

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

/// Reads and throws away what @p descriptor has to read now; false once the client has
/// closed its side or the connection failed.
bool discardAvailable(int descriptor) {
    char sink[4096];
    for (;;) {
        const ssize_t got = ::recv(descriptor, sink, sizeof sink, MSG_DONTWAIT);
        if (got > 0)
            continue;
        return got < 0 && wouldBlock(errno);
    }
}

} // namespace

/// The listening socket: hands each accepted descriptor to the endpoint as it is, instead
/// of wrapping it in a QTcpSocket.
class MetricsEndpoint::Listener final : public QTcpServer {
public:
    explicit Listener(MetricsEndpoint& endpoint) : m_endpoint(endpoint) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_endpoint.adopt(int(descriptor)); }

private:
    MetricsEndpoint& m_endpoint;
};

/// One client's socket, what it sent that is not answered yet (never more than the cap),
/// and the answer on its way. Its notifier for writing is on only while an answer waits
/// for room; the one for reading is off while an answer is being sent.
class MetricsEndpoint::Connection final : public QObject {
public:
    enum class State {
        /// Reading a request (or the bytes of the next one).
        Reading,
        /// Sending an answer; the next request waits in the kernel's buffer.
        Sending,
        /// Kept between scrapes, with nothing sent since the last answer.
        Idle,
        /// The last answer has gone and the sending side is shut: what the client still
        /// sends is read and dropped until it closes, so that its unread bytes never turn
        /// the close into a reset that could lose the answer.
        Closing,
    };

    Connection(MetricsEndpoint& endpoint, int socket)
        : QObject(&endpoint), descriptor(socket), m_reading(socket, QSocketNotifier::Read),
          m_writing(socket, QSocketNotifier::Write), m_endpoint(endpoint) {
        m_writing.setEnabled(false);
        connect(&m_reading, &QSocketNotifier::activated, this,
                [this] { m_endpoint.readable(*this); });
        connect(&m_writing, &QSocketNotifier::activated, this, [this] {
            if (m_endpoint.send(*this) && m_endpoint.answered(*this))
                m_endpoint.serve(*this);
        });
    }
    ~Connection() override { close(); }

    /// Stops watching the socket and closes it; nothing is delivered for it afterwards.
    void close() {
        m_deadline.stop();
        if (descriptor < 0)
            return;
        m_reading.setEnabled(false);
        m_writing.setEnabled(false);
        ::close(descriptor);
        descriptor = -1;
    }
    bool isClosed() const { return descriptor < 0; }

    void startDeadline(int ms) { m_deadline.start(ms, this); }
    void watchReading(bool on) { m_reading.setEnabled(on && !isClosed()); }
    void watchWriting(bool on) { m_writing.setEnabled(on && !isClosed()); }

    int descriptor;
    State state = State::Reading;
    /// Bytes received and not yet answered.
    QByteArray received;
    /// The answer being sent, and how much of it has gone.
    QByteArray head;
    QByteArray body;
    qsizetype sent = 0;
    /// Whether the connection closes once this answer has gone.
    bool closeAfter = false;
    /// Whether, once that answer has gone, the client's own close is awaited.
    bool awaitClose = false;

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == m_deadline.timerId())
            m_endpoint.drop(*this);
    }

private:
    QSocketNotifier m_reading;
    QSocketNotifier m_writing;
    QBasicTimer m_deadline;
    MetricsEndpoint& m_endpoint;
};

MetricsEndpoint::MetricsEndpoint(QObject* parent) : MetricsEndpoint(Limits{}, parent) {}

MetricsEndpoint::MetricsEndpoint(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_server(std::make_unique<Listener>(*this)) {
    m_limits.headBytes = std::max<qsizetype>(m_limits.headBytes, 64);
    m_limits.connections = std::max(m_limits.connections, 1);
    setText({});
}

MetricsEndpoint::~MetricsEndpoint() {
    m_server->close();
    // The connections are children and close their sockets as they go.
    m_open.clear();
    m_idle.clear();
    m_closing.clear();
}

bool MetricsEndpoint::listen(const QHostAddress& address, quint16 port) {
    m_server->close();
    return m_server->listen(address, port);
}

void MetricsEndpoint::close() {
    m_server->close();
    const std::unordered_set<Connection*> open = m_open;
    for (Connection* connection : open)
        drop(*connection);
}

bool MetricsEndpoint::isListening() const {
    return m_server->isListening();
}

quint16 MetricsEndpoint::port() const {
    return m_server->serverPort();
}

QString MetricsEndpoint::errorString() const {
    return m_server->errorString();
}

void MetricsEndpoint::setText(const QByteArray& text) {
    m_text = text;
    const auto length = std::size_t(m_text.size());
    m_keptHead = bytes(MetricsHttp::responseHead(200, length, MetricsHttp::kContentType, true));
    m_closingHead = bytes(MetricsHttp::responseHead(200, length, MetricsHttp::kContentType, false));
}

void MetricsEndpoint::adopt(int descriptor) {
    if (int(m_open.size()) >= m_limits.connections && !closeIdlest()) {
        // Turned away at once: what the client sent is read first, so that closing does
        // not reset the connection before the answer is read.
        const std::string answer = MetricsHttp::errorResponse(503);
        discardAvailable(descriptor);
        ::send(descriptor, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(descriptor, SHUT_WR);
        discardAvailable(descriptor);
        ::close(descriptor);
        return;
    }
    auto* connection = new Connection(*this, descriptor);
    // Even a client that never sends a byte must be gone by the deadline.
    connection->startDeadline(m_limits.deadlineMs);
    m_open.insert(connection);
    m_peak = std::max(m_peak, int(m_open.size()));
    readable(*connection);
}

void MetricsEndpoint::readable(Connection& connection) {
    if (connection.state == Connection::State::Sending)
        return;
    if (connection.state == Connection::State::Closing) {
        if (!discardAvailable(connection.descriptor))
            drop(connection);
        return;
    }
    // One read, of no more than the cap leaves room for: what is left stays with the
    // kernel and makes the socket readable again.
    const qsizetype held = connection.received.size();
    const qsizetype room = m_limits.headBytes - held;
    if (room <= 0)
        return;
    connection.received.resize(held + room);
    const ssize_t got = ::recv(connection.descriptor, connection.received.data() + held,
                               std::size_t(room), MSG_DONTWAIT);
    connection.received.resize(held + std::max<qsizetype>(got, 0));
    if (got == 0 || (got < 0 && !wouldBlock(errno))) {
        drop(connection);
        return;
    }
    if (got < 0)
        return;
    m_largestBuffer = std::max(m_largestBuffer, connection.received.size());
    if (connection.state == Connection::State::Idle) {
        m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), &connection), m_idle.end());
        connection.state = Connection::State::Reading;
        connection.startDeadline(m_limits.deadlineMs);
    }
    serve(connection);
}

void MetricsEndpoint::serve(Connection& connection) {
    while (connection.state == Connection::State::Reading && !connection.isClosed()) {
        const std::string_view text(connection.received.constData(),
                                    std::size_t(connection.received.size()));
        const std::optional<std::size_t> size = MetricsHttp::headSize(text);
        MetricsHttp::Answer answer;
        if (size) {
            answer = MetricsHttp::answer(text.substr(0, *size));
        } else if (connection.received.size() >= m_limits.headBytes) {
            answer = MetricsHttp::overflow(text);
        } else {
            return;
        }
        connection.closeAfter = answer.status != 200 || !answer.keepAlive;
        // A client that sent more than this request's head (a body, another request, a
        // head too long) may still be sending: its close is awaited. One that sent just
        // the head and asked to close has nothing left to send.
        connection.awaitClose =
            connection.closeAfter &&
            (answer.status != 200 || !size || qsizetype(*size) < connection.received.size());
        if (connection.closeAfter)
            connection.received.clear();
        else
            // Only this request's head: another may already follow it.
            connection.received.remove(0, qsizetype(*size));
        if (answer.status != 200) {
            connection.head = bytes(MetricsHttp::errorResponse(answer.status));
            connection.body.clear();
        } else {
            connection.head = answer.keepAlive ? m_keptHead : m_closingHead;
            connection.body = answer.headOnly ? QByteArray() : m_text;
        }
        connection.sent = 0;
        connection.state = Connection::State::Sending;
        if (!send(connection)) {
            // The next request waits until this answer has gone: a client sending
            // requests without reading its answers makes velto hold one answer, not many.
            connection.watchReading(false);
            return;
        }
        if (!answered(connection))
            return;
    }
}

bool MetricsEndpoint::send(Connection& connection) {
    if (connection.state != Connection::State::Sending)
        return false;
    const qsizetype total = connection.head.size() + connection.body.size();
    iovec parts[2];
    int count = 0;
    qsizetype at = connection.sent;
    for (const QByteArray* part : {&connection.head, &connection.body}) {
        if (at < part->size()) {
            parts[count].iov_base = const_cast<char*>(part->constData() + at);
            parts[count].iov_len = std::size_t(part->size() - at);
            ++count;
            at = 0;
        } else {
            at -= part->size();
        }
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = std::size_t(count);
    const ssize_t put =
        count == 0 ? 0 : ::sendmsg(connection.descriptor, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put < 0 && !wouldBlock(errno)) {
        drop(connection);
        return false;
    }
    connection.sent += std::max<qsizetype>(put, 0);
    if (connection.sent < total) {
        m_largestBacklog = std::max<qint64>(m_largestBacklog, total - connection.sent);
        connection.watchWriting(true);
        return false;
    }
    connection.watchWriting(false);
    connection.head.clear();
    connection.body.clear();
    return true;
}

bool MetricsEndpoint::answered(Connection& connection) {
    if (connection.closeAfter && !connection.awaitClose) {
        drop(connection);
        return false;
    }
    if (connection.closeAfter) {
        connection.state = Connection::State::Closing;
        ::shutdown(connection.descriptor, SHUT_WR);
        connection.watchReading(true);
        m_closing.push_back(&connection);
        return false;
    }
    connection.watchReading(true);
    if (connection.received.isEmpty()) {
        // Everything asked has been answered: the connection waits for the next scrape.
        connection.state = Connection::State::Idle;
        m_idle.push_back(&connection);
        connection.startDeadline(m_limits.idleMs);
        return false;
    }
    // The next request, sent before this answer went out, has a deadline of its own.
    connection.state = Connection::State::Reading;
    connection.startDeadline(m_limits.deadlineMs);
    return true;
}

void MetricsEndpoint::drop(Connection& connection) {
    if (connection.isClosed())
        return;
    connection.close();
    m_open.erase(&connection);
    for (std::deque<Connection*>* waiting : {&m_idle, &m_closing})
        waiting->erase(std::remove(waiting->begin(), waiting->end(), &connection), waiting->end());
    connection.deleteLater();
}

bool MetricsEndpoint::closeIdlest() {
    // One whose answer has gone gives way first: only its client's close is awaited.
    for (std::deque<Connection*>* waiting : {&m_closing, &m_idle}) {
        if (!waiting->empty()) {
            drop(*waiting->front());
            return true;
        }
    }
    return false;
}

} // namespace velto
