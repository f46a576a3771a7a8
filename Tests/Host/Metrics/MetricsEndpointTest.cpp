#include "Metrics/MetricsEndpoint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <VeltoPluginKit/TickLedger.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velto {
namespace {

// A one-off scrape, as a script would send it: the server closes after the answer.
const QByteArray kScrape =
    "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n\r\n";
// A scrape as a Prometheus server sends it, keeping the connection for the next.
const QByteArray kKeptScrape = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
const QByteArray kText = "# HELP velto_cpu_usage_ratio CPU.\n"
                         "# TYPE velto_cpu_usage_ratio gauge\n"
                         "velto_cpu_usage_ratio 0.5\n";

/// A client on the loopback that keeps everything it is sent until the server closes.
class Client {
public:
    explicit Client(quint16 port) {
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this] {
            if (m_socket.error() != QAbstractSocket::SocketTimeoutError) {
                m_closed = true;
            }
        });
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }

    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    bool closed() const { return m_closed; }
    const QByteArray& received() const { return m_received; }
    int status() const {
        return m_received.startsWith("HTTP/1.1 ") ? m_received.mid(9, 3).toInt() : 0;
    }
    QByteArray body() const {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : m_received.mid(end + 4);
    }
    bool waitClosed(int ms = 10000) {
        return QTest::qWaitFor([this] { return m_closed; }, ms);
    }
    QTcpSocket& socket() { return m_socket; }
    /// How many whole answers to GET (head and Content-Length bytes of body) came.
    int answers() const {
        int count = 0;
        for (qsizetype at = 0;;) {
            const qsizetype end = m_received.indexOf("\r\n\r\n", at);
            const qsizetype field = m_received.indexOf("Content-Length: ", at);
            if (end < 0 || field < 0 || field > end)
                return count;
            const qsizetype length =
                m_received.mid(field + 16, m_received.indexOf("\r\n", field) - field - 16)
                    .toLongLong();
            if (m_received.size() < end + 4 + length)
                return count;
            ++count;
            at = end + 4 + length;
        }
    }
    bool waitAnswers(int count, int ms = 10000) {
        return QTest::qWaitFor([&] { return answers() >= count; }, ms);
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

class MetricsEndpointTest : public ::testing::Test {
protected:
    void start(MetricsEndpoint::Limits limits = {}) {
        endpoint = std::make_unique<MetricsEndpoint>(limits);
        ASSERT_TRUE(endpoint->listen(QStringLiteral("127.0.0.1"), 0))
            << endpoint->errorString().toStdString();
        endpoint->setText(kText);
    }

    std::unique_ptr<Client> scrape(const QByteArray& request = kScrape) {
        auto client = std::make_unique<Client>(endpoint->port());
        client->send(request);
        EXPECT_TRUE(client->waitClosed());
        return client;
    }

    std::unique_ptr<MetricsEndpoint> endpoint;
};

TEST_F(MetricsEndpointTest, AScrapeGetsTheLastTextSet) {
    start();
    auto client = scrape();
    EXPECT_EQ(client->status(), 200);
    EXPECT_TRUE(client->received().contains(
        "\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    EXPECT_TRUE(client->received().contains(
        "\r\nContent-Length: " + QByteArray::number(kText.size()) + "\r\n"));
    EXPECT_EQ(client->body(), kText);

    endpoint->setText("velto_x 1\n");
    EXPECT_EQ(scrape()->body(), "velto_x 1\n");

    auto head = scrape("HEAD /metrics HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head->status(), 200);
    EXPECT_TRUE(head->received().contains("Content-Length: 10\r\n"));
    EXPECT_EQ(head->body(), "");
}

TEST_F(MetricsEndpointTest, OtherRequestsGetTheirError) {
    start();
    EXPECT_EQ(scrape("GET / HTTP/1.1\r\n\r\n")->status(), 404);
    EXPECT_EQ(scrape("GET /favicon.ico HTTP/1.1\r\n\r\n")->status(), 404);
    auto post = scrape("POST /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd");
    EXPECT_EQ(post->status(), 405);
    EXPECT_TRUE(post->received().contains("\r\nAllow: GET, HEAD\r\n"));
    EXPECT_EQ(scrape("GARBAGE\r\n\r\n")->status(), 400);
    EXPECT_EQ(scrape(QByteArray("GET /metrics HTTP/1.0\r\nX: \0\r\n\r\n", 31))->status(), 200);
    EXPECT_EQ(scrape("GET /metrics HTTP/1.1\r\nbad header\r\n\r\n")->status(), 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint->openConnections() == 0; }));
}

TEST_F(MetricsEndpointTest, ItServesNothingUntilToldAndStopsWhenClosed) {
    MetricsEndpoint idle;
    EXPECT_FALSE(idle.isListening());

    start();
    MetricsEndpoint second;
    EXPECT_FALSE(second.listen(QStringLiteral("127.0.0.1"), endpoint->port()));
    EXPECT_FALSE(second.errorString().isEmpty());
    // Only an IP address is bound: never a name the system would resolve or an empty
    // text it would take for every interface.
    for (const QString& notAnAddress :
         {QStringLiteral("localhost"), QString(), QStringLiteral("127.0.0.1:9101"),
          QStringLiteral("0x7f000001 ")}) {
        EXPECT_FALSE(MetricsEndpoint::isAddress(notAnAddress)) << notAnAddress.toStdString();
        EXPECT_FALSE(second.listen(notAnAddress, 0));
        EXPECT_TRUE(second.errorString().contains(QStringLiteral("not an IP address")));
    }
    EXPECT_TRUE(MetricsEndpoint::isAddress(QStringLiteral("::1")));
    EXPECT_TRUE(MetricsEndpoint::isAddress(QStringLiteral("0.0.0.0")));

    Client waiting(endpoint->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->openConnections() == 1; }));
    endpoint->close();
    EXPECT_FALSE(endpoint->isListening());
    EXPECT_TRUE(waiting.waitClosed());
    EXPECT_EQ(waiting.status(), 0);
}

// 200 clients scrape at once: each is served in full or turned away with 503, never more
// than the cap are served at a time, and the next scrape is served.
TEST_F(MetricsEndpointTest, NoConnectionLeavesATimerBehindOnceClosed) {
    MetricsEndpoint::Limits limits;
    limits.deadlineMs = 60000;
    start(limits);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    scrape();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype before = dispatcher->children().size();
    // A deadline timer that outlived its connection would stay in the event loop for the
    // whole minute, one more per scrape.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(scrape()->status(), 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint->openConnections() == 0; }, 5000));
    EXPECT_LE(dispatcher->children().size(), before + 2);
}

TEST_F(MetricsEndpointTest, ManyClientsAtOnceAreServedOrTurnedAway) {
    start({8 * 1024, 5000, 16});
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<Client>(endpoint->port()));
        clients.back()->send(kScrape);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->closed(); });
        },
        20000));
    int served = 0;
    for (const auto& client : clients) {
        if (client->status() == 200) {
            EXPECT_EQ(client->body(), kText);
            ++served;
        } else {
            EXPECT_EQ(client->status(), 503) << client->received().toStdString();
        }
    }
    EXPECT_GE(served, 16);
    EXPECT_LE(endpoint->peakConnections(), 16);
    EXPECT_EQ(scrape()->status(), 200);
}

// 200 clients connect and send nothing: those beyond the cap are closed at once, the rest
// at the deadline; the event loop keeps ticking all along and the next scrape is served.
TEST_F(MetricsEndpointTest, IdleClientsAreDroppedWhileTheLoopKeepsTicking) {
    start({8 * 1024, 3000, 16});
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<Client>(endpoint->port()));
        // Connect as separate clients would, not faster than the listen queue takes.
        if (i % 10 == 9) {
            QTest::qWait(5);
        }
    }
    const auto closedCount = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->closed(); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount() >= 200 - 16; }, 2000));
    EXPECT_LT(clock.elapsed(), 2700);
    EXPECT_EQ(endpoint->openConnections(), 16);
    EXPECT_LE(endpoint->peakConnections(), 16);
    for (const auto& client : idle) {
        EXPECT_EQ(client->status(), client->closed() ? 503 : 0);
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount() == 200; }, 6000));
    EXPECT_GE(clock.elapsed(), 2700);
    EXPECT_EQ(endpoint->openConnections(), 0);
    EXPECT_GE(ticks, int(clock.elapsed() / 100) - 5);
    EXPECT_EQ(scrape()->status(), 200);
}

// A client sending one byte a second is dropped at the deadline; another is served
// meanwhile.
TEST_F(MetricsEndpointTest, ASlowClientIsDroppedAtTheDeadline) {
    start({8 * 1024, 2500, 16});
    Client slow(endpoint->port());
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { slow.send(kScrape.mid(sent++, 1)); });
    trickle.start(1000);

    QTest::qWait(1200);
    auto other = scrape();
    EXPECT_EQ(other->status(), 200);
    EXPECT_FALSE(slow.closed());

    ASSERT_TRUE(slow.waitClosed(6000));
    EXPECT_GE(clock.elapsed(), 2300);
    EXPECT_LE(clock.elapsed(), 4500);
    EXPECT_EQ(slow.status(), 0);
    EXPECT_LE(sent, 4);
}

// A request line of 10 MB is refused once the cap is reached; the server never holds
// more than the cap of it.
TEST_F(MetricsEndpointTest, AHugeRequestLineIsRefusedWithinTheCap) {
    start({8 * 1024, 5000, 16});
    Client huge(endpoint->port());
    huge.send("GET /" + QByteArray(10 * 1024 * 1024, 'a'));
    ASSERT_TRUE(huge.waitClosed());
    // The answer may be lost to the reset the client's unread bytes cause; either way
    // the server refused it without answering 200.
    EXPECT_TRUE(huge.status() == 414 || huge.status() == 0)
        << huge.received().left(80).toStdString();
    EXPECT_LE(endpoint->largestRequestBuffer(), 8 * 1024);
    EXPECT_GT(endpoint->largestRequestBuffer(), 0);

    Client headers(endpoint->port());
    headers.send("GET /metrics HTTP/1.1\r\nCookie: " + QByteArray(20 * 1024, 'c') + "\r\n\r\n");
    ASSERT_TRUE(headers.waitClosed());
    EXPECT_TRUE(headers.status() == 431 || headers.status() == 0);
    EXPECT_LE(endpoint->largestRequestBuffer(), 8 * 1024);

    EXPECT_EQ(scrape()->status(), 200);
}

// A scrape over HTTP/1.1 keeps its connection: the next scrape on it gets the text set
// since, two sent at once are answered in order, and one asking to close is closed.
TEST_F(MetricsEndpointTest, AKeptConnectionServesScrapeAfterScrape) {
    start();
    Client prometheus(endpoint->port());
    prometheus.send(kKeptScrape);
    ASSERT_TRUE(prometheus.waitAnswers(1));
    EXPECT_TRUE(prometheus.received().contains("\r\nConnection: keep-alive\r\n"));
    EXPECT_EQ(prometheus.body(), kText);
    QTest::qWait(100);
    EXPECT_FALSE(prometheus.closed());
    EXPECT_EQ(endpoint->openConnections(), 1);

    endpoint->setText("velto_x 1\n");
    prometheus.send(kKeptScrape + kKeptScrape);
    ASSERT_TRUE(prometheus.waitAnswers(3));
    EXPECT_TRUE(prometheus.received().endsWith("\r\n\r\nvelto_x 1\n"));
    EXPECT_EQ(prometheus.received().count("velto_x 1\n"), 2);

    prometheus.send(kScrape);
    ASSERT_TRUE(prometheus.waitClosed());
    EXPECT_EQ(prometheus.answers(), 4);
    EXPECT_TRUE(prometheus.received().endsWith("Connection: close\r\n\r\nvelto_x 1\n"));

    // HTTP/1.0 closes unless asked otherwise; an error always closes.
    EXPECT_EQ(scrape("GET /metrics HTTP/1.0\r\n\r\n")->status(), 200);
    EXPECT_EQ(scrape("GET /nothing HTTP/1.1\r\n\r\n")->status(), 404);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint->openConnections() == 0; }));
}

// Kept connections idle between scrapes do not shut new clients out: at the cap, the one
// idle longest is closed for a newcomer; and a kept connection left idle goes in time.
TEST_F(MetricsEndpointTest, IdleKeptConnectionsGiveWayAndTimeOut) {
    MetricsEndpoint::Limits limits;
    limits.connections = 2;
    limits.idleMs = 1500;
    start(limits);
    Client first(endpoint->port());
    first.send(kKeptScrape);
    ASSERT_TRUE(first.waitAnswers(1));
    Client second(endpoint->port());
    second.send(kKeptScrape);
    ASSERT_TRUE(second.waitAnswers(1));
    ASSERT_EQ(endpoint->openConnections(), 2);

    EXPECT_EQ(scrape()->status(), 200) << "not turned away while others only wait";
    EXPECT_TRUE(first.waitClosed(2000)) << "the one idle longest made room";
    EXPECT_FALSE(second.closed());
    EXPECT_LE(endpoint->peakConnections(), 2);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(second.waitClosed(5000));
    EXPECT_LE(clock.elapsed(), 2500);
    EXPECT_EQ(second.answers(), 1);
}

// A client sending many scrapes without reading the answers makes the server hold one
// answer at a time, not one per request; it is dropped at the deadline.
TEST_F(MetricsEndpointTest, AClientThatDoesNotReadHoldsOneAnswerAtMost) {
    MetricsEndpoint::Limits limits;
    limits.deadlineMs = 1500;
    start(limits);
    const QByteArray big = QByteArray(512 * 1024, '#') + '\n';
    endpoint->setText(big);
    QTcpSocket stuck;
    stuck.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stuck.connectToHost(QHostAddress(QHostAddress::LocalHost), endpoint->port());
    ASSERT_TRUE(stuck.waitForConnected(5000));
    stuck.setReadBufferSize(1);
    // One at a time, so that each reaches the server as news of its own.
    const std::int64_t cpuBefore = TickLedger::threadCPUNanoseconds();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 40; ++i) {
        stuck.write(kKeptScrape);
        QTest::qWait(20);
    }
    // Requests waiting behind an answer must not keep waking the loop while it waits for
    // room to send: that would spin the main thread.
    EXPECT_LT(TickLedger::threadCPUNanoseconds() - cpuBefore, clock.nsecsElapsed() / 2);
    EXPECT_LE(endpoint->largestAnswerBacklog(), big.size() + 1024);
    EXPECT_GT(endpoint->largestAnswerBacklog(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint->openConnections() == 0; }, 5000))
        << "dropped at the deadline";
    endpoint->setText(kText);
    EXPECT_EQ(scrape()->status(), 200);
}

// A client that keeps sending once it has been answered, from a thread of its own so that
// it never waits for the server, with megabytes already queued when the server gets to
// them: they are thrown away in bites of at most 64 KiB a turn of the loop, which keeps
// ticking, and the connection is gone at the deadline.
TEST_F(MetricsEndpointTest, AClientFloodingAClosingConnectionCannotHoldTheLoop) {
    MetricsEndpoint::Limits limits;
    limits.deadlineMs = 1500;
    start(limits);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);

    std::atomic<bool> ended{false};
    std::atomic<qint64> queued{0};
    const quint16 port = endpoint->port();
    std::thread flood([&] {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            ::send(descriptor, kScrape.constData(), std::size_t(kScrape.size()), MSG_NOSIGNAL);
            const std::vector<char> junk(64 * 1024, 'x');
            // Never longer than a few seconds, so that a server that does hold its loop
            // fails the checks below rather than hanging the test.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            while (std::chrono::steady_clock::now() < giveUp) {
                const ssize_t sent = ::send(descriptor, junk.data(), junk.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                queued += sent;
            }
        }
        ::close(descriptor);
        ended = true;
    });
    // The loop is busy elsewhere while the kernel's buffers fill.
    while (queued < 1024 * 1024 && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    QElapsedTimer clock;
    clock.start();
    const bool dropped = QTest::qWaitFor([&] { return ended.load(); }, 8000);
    const qint64 elapsed = clock.elapsed();
    flood.join();
    ASSERT_TRUE(dropped);
    EXPECT_GE(queued, 1024 * 1024);
    EXPECT_GT(endpoint->largestDiscard(), 0);
    EXPECT_LE(endpoint->largestDiscard(), 64 * 1024);
    EXPECT_LT(elapsed, 3500) << "the connection outlived its deadline";
    EXPECT_GE(ticks, int(elapsed / 50) - 10) << "the loop stopped ticking for a while";
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint->openConnections() == 0; }, 2000));
    EXPECT_EQ(scrape()->status(), 200);
}

} // namespace
} // namespace velto
