/*
 * Runs MetricsService against real sockets, files and Qt's event loop. The fixture gives the
 * service a readings source that counts its calls. apply takes settings that open or close the
 * HTTP endpoint and the textfile, and readingsChanged asks for a rebuild. Scrapes and file writes
 * serve the last built text. The tests check that rebuilds coalesce within one event-loop turn,
 * that requests never call the source, that listen and write failures are reported until the
 * settings are mended, and that old ports and files are given up when settings change.
 */
#include "Metrics/MetricsService.h"

#include "Metrics/MetricsTextfile.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <VeltoPluginKit/TickLedger.h>
#include <gtest/gtest.h>
#include <memory>

namespace velto {
namespace {

using Reading = MetricsExposition::Reading;

/// The body of GET /metrics on 127.0.0.1:@p port, or the error when none came.
QByteArray scrape(quint16 port, int* status = nullptr) {
    // A plain socket, so the status comes from the raw reply: bytes 9 to 11 of "HTTP/1.1 200 OK".
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(3000))
        return "not connected: " + socket.errorString().toUtf8();
    socket.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    // Collects whatever arrives until the server disconnects or five seconds pass, running the
    // event loop meanwhile so the service in this same thread can answer.
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    received += socket.readAll();
    if (status)
        *status = received.mid(9, 3).toInt();
    // The body follows the first blank line; a reply without one gives an empty array.
    const qsizetype end = received.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : received.mid(end + 4);
}

/// A port nothing listens on right now.
int freePort() {
    // Port 0 asks the system for any free port; the probe closes when it goes out of scope,
    // leaving that port unused.
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

class MetricsServiceTest : public ::testing::Test {
protected:
    // The source returns the current readings on each call, so a test changes what the next build
    // sees by editing readings, and sourceCalls shows how often the service built.
    MetricsServiceTest()
        : service([this] {
              ++sourceCalls;
              return readings;
          }) {}

    MetricsService::Settings serving(int port) {
        MetricsService::Settings settings;
        settings.enabled = true;
        settings.port = port;
        return settings;
    }

    std::vector<Reading> readings{{"cpu.total", "CPU", 0.25}};
    int sourceCalls = 0;
    MetricsService service;
};

TEST_F(MetricsServiceTest, OffByDefaultServesNothingAndBuildsNothing) {
    // Default settings neither listen nor build, and readingsChanged alone does not call the
    // source.
    service.apply({});
    service.readingsChanged();
    QTest::qWait(20);
    EXPECT_FALSE(service.isServing());
    EXPECT_TRUE(service.listenProblem().isEmpty());
    EXPECT_EQ(service.builds(), 0);
    EXPECT_EQ(sourceCalls, 0);
}

TEST_F(MetricsServiceTest, ScrapesAnswerTheTextBuiltOncePerChangeNeverSampling) {
    const int port = freePort();
    service.apply(serving(port));
    ASSERT_TRUE(service.isServing()) << service.listenProblem().toStdString();
    EXPECT_EQ(service.port(), port);
    // apply builds the text once when it starts serving; afterApply counts that build.
    const int afterApply = service.builds();

    readings[0].value = 0.75;
    // Five changes in one event-loop turn; qWait lets the queued rebuild run, once.
    for (int i = 0; i < 5; ++i)
        service.readingsChanged();
    QTest::qWait(20);
    EXPECT_EQ(service.builds(), afterApply + 1) << "five changes in one turn, one text";
    const int calls = sourceCalls;

    int status = 0;
    const QByteArray first = scrape(port, &status);
    const QByteArray second = scrape(port);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(first.contains("\nvelto_cpu_usage_ratio 0.75\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("velto_process_resident_memory_bytes ")) << first.toStdString();
    EXPECT_EQ(first, second);
    // Both scrapes return the same cached text, and the source count stays where the build left
    // it.
    EXPECT_EQ(sourceCalls, calls) << "a request never reads the readings";
}

TEST_F(MetricsServiceTest, EachPluginsTickTimeIsServedUnderItsName) {
    // 1'500'000'000 charged shows up as 1.5 seconds, so the ledger's unit here is the nanosecond.
    // apply builds after the charge, so the first scrape already has it.
    TickLedger::account(QStringLiteral("Served.bundle"))->charge(1'500'000'000);
    const int port = freePort();
    service.apply(serving(port));
    const QByteArray text = scrape(port);
    EXPECT_TRUE(text.contains("velto_plugin_tick_seconds_total{plugin=\"Served.bundle\"} 1.5\n"))
        << text.toStdString();
}

TEST_F(MetricsServiceTest, ATakenPortOrABadAddressIsAProblemUntilMended) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const int port = holder.serverPort();
    int told = 0;
    // statusChanged tells listeners that isServing or listenProblem changed.
    QObject::connect(&service, &MetricsService::statusChanged, [&] { ++told; });

    // holder keeps the port bound, so listening fails and the problem text names the port.
    service.apply(serving(port));
    EXPECT_FALSE(service.isServing());
    EXPECT_TRUE(service.listenProblem().contains(QString::number(port)))
        << service.listenProblem().toStdString();
    EXPECT_GE(told, 1) << "the window hears of it";

    // The same settings again bind once the port is free.
    holder.close();
    service.apply(serving(port));
    EXPECT_TRUE(service.isServing());
    EXPECT_TRUE(service.listenProblem().isEmpty());

    // A typo must never bind some default address, every interface least of all.
    MetricsService::Settings typo = serving(port);
    typo.address = QStringLiteral("127.0.0.l");
    // The letter l makes the address unparsable; the service reports it and, having closed the
    // earlier listener, leaves nothing open.
    service.apply(typo);
    EXPECT_FALSE(service.isServing());
    EXPECT_TRUE(service.listenProblem().contains(QStringLiteral("127.0.0.l")));
    EXPECT_TRUE(scrape(port).startsWith("not connected")) << "the old port is closed";
}

TEST_F(MetricsServiceTest, SettingsMoveAndCloseTheEndpointLive) {
    const int first = freePort();
    service.apply(serving(first));
    ASSERT_TRUE(service.isServing());
    const int second = freePort();
    // Moving to a new port closes the first; disabling then closes the second.
    service.apply(serving(second));
    EXPECT_TRUE(scrape(second).contains("velto_cpu_usage_ratio"));
    EXPECT_TRUE(scrape(first).startsWith("not connected"));
    MetricsService::Settings off = serving(second);
    off.enabled = false;
    service.apply(off);
    EXPECT_FALSE(service.isServing());
    EXPECT_TRUE(scrape(second).startsWith("not connected"));
}

TEST_F(MetricsServiceTest, TheTextfileIsWrittenAtMostOncePerRefreshInterval) {
    QTemporaryDir folder;
    MetricsService::Settings settings;
    settings.textfileDirectory = folder.path();
    settings.refreshInterval = 0.5;
    // A folder with no enabled endpoint makes apply write the file at once and open no port.
    service.apply(settings);
    const QString path = QDir(folder.path()).filePath(QLatin1String(MetricsTextfile::kFileName));
    ASSERT_EQ(service.writes(), 1) << service.textfileProblem().toStdString();
    EXPECT_FALSE(service.isServing()) << "the file alone opens no port";

    // Ten changes in quick turns: the text follows each, the file waits for the interval.
    for (int i = 0; i < 10; ++i) {
        readings[0].value = i / 10.0;
        service.readingsChanged();
        QTest::qWait(5);
    }
    EXPECT_EQ(service.writes(), 1);
    // After the interval, one trailing write stores the latest text, 0.9 from the last pass.
    // qWait(600) then spans another interval with no change and so no write.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.writes() == 2; }, 3000));
    QTest::qWait(600);
    EXPECT_EQ(service.writes(), 2) << "nothing changed since";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("velto_cpu_usage_ratio 0.9\n")) << "the last readings";
}

TEST_F(MetricsServiceTest, TheFileLeavesAFolderNoLongerChosen) {
    QTemporaryDir first;
    QTemporaryDir second;
    const auto fileIn = [](const QTemporaryDir& folder) {
        return QDir(folder.path()).filePath(QLatin1String(MetricsTextfile::kFileName));
    };
    MetricsService::Settings settings;
    settings.textfileDirectory = first.path();
    service.apply(settings);
    ASSERT_TRUE(QFile::exists(fileIn(first)));
    // node_exporter would go on collecting a file left behind as current readings.
    settings.textfileDirectory = second.path();
    service.apply(settings);
    // Changing or clearing the folder deletes the file from the old one.
    EXPECT_FALSE(QFile::exists(fileIn(first)));
    EXPECT_TRUE(QFile::exists(fileIn(second)));
    settings.textfileDirectory.clear();
    service.apply(settings);
    EXPECT_FALSE(QFile::exists(fileIn(second)));
}

TEST_F(MetricsServiceTest, AFolderThatCannotBeWrittenIsAProblem) {
    MetricsService::Settings settings;
    settings.textfileDirectory = QStringLiteral("/nonexistent/velto-metrics");
    // A folder that does not exist cannot take the file, so nothing is written and the problem
    // names the folder; clearing the folder clears the problem.
    service.apply(settings);
    EXPECT_EQ(service.writes(), 0);
    EXPECT_TRUE(service.textfileProblem().contains(settings.textfileDirectory))
        << service.textfileProblem().toStdString();
    settings.textfileDirectory.clear();
    service.apply(settings);
    EXPECT_TRUE(service.textfileProblem().isEmpty()) << "cleared with the folder";
}

} // namespace
} // namespace velto
