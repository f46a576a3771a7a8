/*
 * Serves one line per connection over a Unix-domain stream socket restricted to this user, and
 * asks such a server from the client side. listen binds the path, narrows its mode and listens; a
 * socket notifier then drives acceptClients. acceptClients checks each peer's user and hands it to
 * a self-deleting Client, which reads one newline-ended line, passes it to the handler all clients
 * share, writes the answer and closes. ask connects, checks the peer's user, sends a line and
 * waits for one line back in a nested event loop bounded by a timeout.
 */
#include "Session/LocalLineServer.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velto::platform {

namespace {

// The address is zero-filled, so a path shorter than sun_path stays NUL-terminated; an empty path,
// or one leaving no room for that NUL, is refused.
std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return address;
}

// True when the process at the other end of @p descriptor runs as this user.
bool peerIsThisUser(int descriptor) {
    // A failed query or a short answer counts as another user; the comparison is with the
    // effective user id.
    ucred peer{};
    socklen_t length = sizeof(peer);
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof(peer) && peer.uid == ::geteuid();
}

int streamSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Everything of @p bytes onto a non-blocking socket, waiting for room where needed;
// the lines are a few bytes, so this never waits in practice.
bool writeAll(int descriptor, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process. EINTR retries; any other failure, or a zero count, gives false.
        const ssize_t count = ::send(descriptor, bytes.constData() + written,
                                     static_cast<size_t>(bytes.size() - written), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

// One client's connection: reads until a newline, then answers and closes.
class Client final : public QObject {
public:
    // The server owns each Client as a QObject child, so clients still open are destroyed with it.
    // The cut-off timer closes a client that sends no full line within kClientCutOff.
    Client(int descriptor, std::shared_ptr<const LocalLineServer::Handler> handler, QObject* parent)
        : QObject(parent), m_descriptor(descriptor), m_handler(std::move(handler)),
          m_notifier(descriptor, QSocketNotifier::Read, this) {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
        m_cutOff.setSingleShot(true);
        connect(&m_cutOff, &QTimer::timeout, this, [this] { close(); });
        m_cutOff.start(LocalLineServer::kClientCutOff);
    }
    ~Client() override {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

private:
    void readSome() {
        // The buffer holds one byte beyond the limit, so a single read can show that a line is too
        // long. With a limit of N, a newline at index N-1 gives an N-byte line that is answered;
        // one at index N is refused.
        char buffer[LocalLineServer::kMaxLineBytes + 1];
        const ssize_t count = ::recv(m_descriptor, buffer, sizeof(buffer), 0);
        // EAGAIN means the notifier fired with nothing to read yet, so the next activation is
        // awaited.
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // The peer closed, or the read failed, before a full line arrived: nothing is answered.
        if (count <= 0) {
            close();
            return;
        }
        m_line.append(buffer, count);
        const qsizetype end = m_line.indexOf('\n');
        if (end < 0) {
            if (m_line.size() > LocalLineServer::kMaxLineBytes)
                close();
            return;
        }
        if (end + 1 > LocalLineServer::kMaxLineBytes) {
            close();
            return;
        }
        // Bytes after the first newline are ignored; the handler gets the line with its newline.
        const QByteArray line = m_line.left(end + 1);
        writeAll(m_descriptor, (*m_handler)(line));
        close();
    }

    // deleteLater defers the delete to the event loop, because close runs from inside the
    // notifier's and the timer's own slots. Disabling both first keeps them from firing again in
    // the meantime.
    void close() {
        m_notifier.setEnabled(false);
        m_cutOff.stop();
        deleteLater();
    }

    int m_descriptor;
    std::shared_ptr<const LocalLineServer::Handler> m_handler;
    QSocketNotifier m_notifier;
    QTimer m_cutOff;
    QByteArray m_line;
};

} // namespace

LocalLineServer::LocalLineServer(int descriptor, QString path, Handler handler)
    : m_descriptor(descriptor), m_path(std::move(path)),
      m_handler(std::make_shared<const Handler>(std::move(handler))),
      m_notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalLineServer::acceptClients);
}

// Unlinking the socket file lets a later listen on the same path bind again; bind fails while the
// file exists.
LocalLineServer::~LocalLineServer() {
    ::close(m_descriptor);
    ::unlink(QFile::encodeName(m_path).constData());
}

std::unique_ptr<LocalLineServer> LocalLineServer::listen(const QString& path, Handler handler) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return nullptr;
    const int descriptor = streamSocket();
    if (descriptor < 0)
        return nullptr;
    const auto* generic = reinterpret_cast<const sockaddr*>(&*address);
    if (::bind(descriptor, generic, sizeof(*address)) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    // Nobody can connect before listen(), so the mode is set before anyone could.
    if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor, 8) != 0) {
        ::close(descriptor);
        ::unlink(address->sun_path);
        return nullptr;
    }
    return std::unique_ptr<LocalLineServer>(
        new LocalLineServer(descriptor, path, std::move(handler)));
}

// One activation can stand for several pending connections, so accepting goes on until accept
// fails, which it does with EAGAIN once the queue is empty.
void LocalLineServer::acceptClients() {
    for (;;) {
        const int client = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        serve(client);
    }
}

void LocalLineServer::serve(int client) {
    // Another user's request is not obeyed, nor answered.
    if (!peerIsThisUser(client)) {
        ::close(client);
        return;
    }
    new Client(client, m_handler, this);
}

LocalLineServer::Reply LocalLineServer::ask(const QString& path, const QByteArray& line,
                                            std::chrono::milliseconds timeout) {
    Reply reply;
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return reply;
    const int descriptor = streamSocket();
    if (descriptor < 0)
        return reply;
    // Declared before the notifiers, so they are destroyed first and the descriptor is closed only
    // after them, on every return path.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } const closer{descriptor};
    const int connected =
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    if (connected != 0 && errno != EINPROGRESS && errno != EAGAIN)
        return reply; // no socket file, or nobody accepts on it
    // Until here the reply keeps its constructed state. From here on it is NoAnswer unless a step
    // below sets otherwise, including when the deadline passes.
    reply.reach = Reach::NoAnswer;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);

    // A Unix socket's connect finishes at once or once the listener's backlog has room.
    bool sent = false;
    QSocketNotifier writable(descriptor, QSocketNotifier::Write);
    // Both notifiers start enabled. The read side turns itself off until the line is sent, and the
    // write side turns it back on.
    QSocketNotifier readable(descriptor, QSocketNotifier::Read);
    QByteArray received;
    QObject::connect(&writable, &QSocketNotifier::activated, &loop, [&] {
        writable.setEnabled(false);
        int error = 0;
        socklen_t length = sizeof(error);
        // SO_ERROR reports how the pending connect ended; a refused connection means no listener.
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            reply.reach = Reach::NobodyListens;
            loop.quit();
            return;
        }
        if (!peerIsThisUser(descriptor)) {
            reply.reach = Reach::Stranger;
            loop.quit();
            return;
        }
        sent = writeAll(descriptor, line);
        if (!sent)
            loop.quit();
        readable.setEnabled(true);
    });
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        // Only what was answered to the line sent counts, never a stranger's greeting.
        if (!sent) {
            readable.setEnabled(false);
            return;
        }
        char buffer[kMaxLineBytes];
        const ssize_t count = ::recv(descriptor, buffer, sizeof(buffer), 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (count > 0)
            received.append(buffer, count);
        const qsizetype end = received.indexOf('\n');
        if (end >= 0) {
            reply.reach = Reach::Answered;
            reply.line = received.left(end + 1);
        }
        // A full line ends the wait as Answered. Without a newline, the end of the stream, an
        // error, or more than kMaxLineBytes received also ends it, leaving NoAnswer.
        if (end >= 0 || count <= 0 || received.size() > kMaxLineBytes)
            loop.quit();
    });
    loop.exec();
    return reply;
}

} // namespace velto::platform
