#include "Metrics/MetricsEndpoint.h"

#include "Metrics/MetricsHttp.h"

#include <QBasicTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace velto {
namespace {

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

/// A socket address for @p text and @p port; nullopt when @p text is no IP address.
std::optional<sockaddr_storage> socketAddress(const QString& text, quint16 port) {
    const QByteArray latin = text.trimmed().toLatin1();
    sockaddr_storage address{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (::inet_pton(AF_INET, latin.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return address;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET6, latin.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return address;
    }
    return std::nullopt;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

/// Reads and throws away what @p descriptor has to read now, at most 64 KiB a call so
/// that a client flooding the loopback cannot hold the main thread: the rest stays with
/// the kernel and makes the socket readable again. The bytes it threw away; nullopt once
/// the client has closed its side or the connection failed.
std::optional<qint64> discardAvailable(int descriptor) {
    char sink[4096];
    qint64 discarded = 0;
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::recv(descriptor, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && !wouldBlock(errno)))
            return std::nullopt;
        if (got < 0)
            break;
        discarded += got;
    }
    return discarded;
}

} // namespace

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
    : QObject(parent), m_limits(limits) {
    m_limits.headBytes = std::max<qsizetype>(m_limits.headBytes, 64);
    m_limits.connections = std::max(m_limits.connections, 1);
    setText({});
}

MetricsEndpoint::~MetricsEndpoint() {
    m_accepting.reset();
    if (m_listener >= 0)
        ::close(m_listener);
    // The connections are children and close their sockets as they go.
    m_open.clear();
    m_idle.clear();
    m_closing.clear();
}

bool MetricsEndpoint::isAddress(const QString& text) {
    return socketAddress(text, 0).has_value();
}

bool MetricsEndpoint::listen(const QString& address, quint16 port) {
    close();
    m_error.clear();
    const std::optional<sockaddr_storage> where = socketAddress(address, port);
    if (!where) {
        m_error = QStringLiteral("\u201c%1\u201d is not an IP address").arg(address);
        return false;
    }
    const int family = where->ss_family;
    const int listener = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        m_error = errorText(errno);
        return false;
    }
    // As every server: a port left in TIME_WAIT by the last run can be bound again at once.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&*where), size) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        m_error = errorText(errno);
        ::close(listener);
        return false;
    }
    m_listener = listener;
    m_accepting = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
    connect(m_accepting.get(), &QSocketNotifier::activated, this, &MetricsEndpoint::acceptWaiting);
    return true;
}

void MetricsEndpoint::close() {
    m_accepting.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    const std::unordered_set<Connection*> open = m_open;
    for (Connection* connection : open)
        drop(*connection);
}

bool MetricsEndpoint::isListening() const {
    return m_listener >= 0;
}

quint16 MetricsEndpoint::port() const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (m_listener < 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.ss_family == AF_INET
                     ? reinterpret_cast<const sockaddr_in*>(&address)->sin_port
                     : reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
}

QString MetricsEndpoint::errorString() const {
    return m_error;
}

void MetricsEndpoint::acceptWaiting() {
    for (;;) {
        const int descriptor =
            ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            adopt(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: the waiting connection stays readable, and asking again
            // at once would spin. Try again in a moment.
            m_accepting->setEnabled(false);
            QTimer::singleShot(100, this, [this] {
                if (m_accepting)
                    m_accepting->setEnabled(true);
            });
        }
        return;
    }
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
        if (const std::optional<qint64> discarded = discardAvailable(connection.descriptor))
            m_largestDiscard = std::max(m_largestDiscard, *discarded);
        else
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
        std::erase(m_idle, &connection);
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
    std::erase(m_idle, &connection);
    std::erase(m_closing, &connection);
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
