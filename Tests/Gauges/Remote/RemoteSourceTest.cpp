// The remote source through the real download helper against servers on loopback: what
// each way a refresh can end publishes, and that the main loop never waits for one.

#include "Gauges/Remote/PlainHttpServer.h"
#include "RemoteCore/RemoteMetricsSource.h"
#include "RemoteCore/RemoteQueryRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <Support/LoopbackHttpsServer.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;
using State = RemoteSnapshot::State;

QByteArray recorded(const char* name) {
    QFile file(QStringLiteral(VELTO_FIXTURES "/prometheus/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

RemoteInputs inputs(std::chrono::milliseconds deadline = 4000ms) {
    RemoteInputs made;
    made.deadline = deadline;
    made.helperPath = QStringLiteral(VELTO_FETCH_HELPER);
    return made;
}

/// Starts @p source against @p url and waits for the refresh to end.
const RemoteSnapshot& refreshed(RemoteMetricsSource& source, const QString& url,
                                const QString& token = {}) {
    const std::uint64_t before = source.publications();
    source.setServer(url, token);
    if (!source.isRunning())
        source.start(3600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.publications() > before; }, 15'000));
    static const RemoteSnapshot none;
    return source.latest() ? *source.latest() : none;
}

TEST(RemoteSourceTest, AnAnswerOverPlainHttpListsTheHostsAndTheTokenGoesOnlyInAHeader) {
    test::PlainHttpServer server;
    ASSERT_TRUE(server.start());
    server.answer(200, recorded("two-hosts-up.json"));
    RemoteMetricsSource source(inputs());
    const RemoteSnapshot& snapshot = refreshed(source, server.url() + "/", "s3cret-token");
    EXPECT_EQ(snapshot.state, State::Answered) << snapshot.failure.toStdString();
    ASSERT_EQ(snapshot.hosts.size(), 2u);
    EXPECT_EQ(snapshot.hostsUp(), 2u);

    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray& request = server.requests().front();
    EXPECT_TRUE(request.contains("\r\nAuthorization: Bearer s3cret-token")) << request.data();
    const QUrl asked(QString::fromLatin1(request.split(' ').value(1)));
    EXPECT_EQ(asked.path(), "/api/v1/query");
    EXPECT_EQ(QUrlQuery(asked).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
              RemoteQueryRules::query());
}

TEST(RemoteSourceTest, EveryWayARefreshFailsIsPublishedAsSuch) {
    test::PlainHttpServer server;
    ASSERT_TRUE(server.start());
    RemoteMetricsSource source(inputs());
    struct Case {
        int status;
        QByteArray body;
        const char* says;
    };
    const QList<Case> cases{
        {400, recorded("bad-data.json"), "Prometheus says: bad_data: invalid parameter"},
        {503, "<html>Service Unavailable</html>", "answered 503"},
        {200, recorded("two-hosts-up.json").left(300), "not valid JSON"},
        {200, R"({"status":"error","errorType":"timeout","error":"query timed out"})",
         "refused the query: timeout: query timed out"},
        {200, QByteArray(3 * 1024 * 1024, ' '), "larger than"},
    };
    QString url = server.url();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        server.answer(c.status, c.body);
        url += QLatin1Char('/'); // a new address each time, so that each refreshes at once
        const RemoteSnapshot& snapshot = refreshed(source, url);
        EXPECT_EQ(snapshot.state, State::Failed);
        EXPECT_TRUE(snapshot.hosts.empty());
        EXPECT_TRUE(snapshot.failure.contains(QLatin1String(c.says)))
            << snapshot.failure.toStdString();
    }

    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    const RemoteSnapshot& refused =
        refreshed(source, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    EXPECT_EQ(refused.state, State::Failed);
    EXPECT_TRUE(refused.failure.contains(QLatin1String("refused")))
        << refused.failure.toStdString();
}

TEST(RemoteSourceTest, AServerThatNeverAnswersFailsAtTheDeadlineWhileTheLoopKeepsTicking) {
    test::PlainHttpServer server;
    ASSERT_TRUE(server.start());
    server.silent();
    RemoteMetricsSource source(inputs(700ms));
    int loopTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++loopTicks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    source.setServer(server.url(), {});
    source.start(3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    for (int i = 0; i < 5; ++i)
        source.tick();
    EXPECT_TRUE(source.isAsking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.latest().has_value(); }, 10'000));
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 700);
    EXPECT_LT(took, 4700) << "within the deadline and the helper's grace";
    EXPECT_EQ(source.latest()->state, State::Failed);
    EXPECT_TRUE(source.latest()->failure.contains(QLatin1String("did not answer within 0.7")))
        << source.latest()->failure.toStdString();
    EXPECT_GT(loopTicks, took / 50 / 2) << "the loop ran on while the server was silent";
    EXPECT_EQ(server.requests().size(), 1) << "never two refreshes in flight";
}

TEST(RemoteSourceTest, HttpsIsVerifiedAndAnAddressThatCannotBeAskedAsksNobody) {
    test::LoopbackHttpsServer server;
    ASSERT_TRUE(server.start());
    server.answer(200, recorded("two-hosts-up.json"));

    RemoteMetricsSource untrusted(inputs());
    const RemoteSnapshot& refusedTls = refreshed(untrusted, server.url());
    EXPECT_EQ(refusedTls.state, State::Failed) << "the test's certificate is trusted by nobody";

    RemoteInputs trusting = inputs();
    trusting.trustedCertificatesFile = server.certificatePath();
    RemoteMetricsSource trusted(trusting);
    const RemoteSnapshot& verified = refreshed(trusted, server.url(), "tok");
    EXPECT_EQ(verified.state, State::Answered) << verified.failure.toStdString();
    EXPECT_TRUE(server.lastRequest().contains("Authorization: Bearer tok"));

    const int asked = server.requests();
    RemoteMetricsSource source(inputs());
    const RemoteSnapshot& none = refreshed(source, QString());
    EXPECT_EQ(none.state, State::NotConfigured);
    EXPECT_TRUE(none.failure.isEmpty());
    const RemoteSnapshot& secret = refreshed(
        source, QStringLiteral("https://me:pw@127.0.0.1:%1").arg(QUrl(server.url()).port()));
    EXPECT_EQ(secret.state, State::NotConfigured);
    EXPECT_TRUE(secret.failure.contains(QLatin1String("password")));
    EXPECT_EQ(server.requests(), asked) << "nobody asked";
    EXPECT_EQ(RemoteMetricsSource::refreshPeriod(1.0), 5.0);
    EXPECT_EQ(RemoteMetricsSource::refreshPeriod(0.0), 5.0);
    EXPECT_EQ(RemoteMetricsSource::refreshPeriod(30.0), 30.0);
}

} // namespace
} // namespace velto
