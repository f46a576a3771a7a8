// The remote widget against a real Prometheus server scraping two real node_exporters,
// all on 127.0.0.1 with ports the test picks: both hosts are listed with figures, a
// stopped exporter is marked down, and a stopped server is a failure the widget shows.

#include "Gauges/GaugeKit/ViewTestParts.h"
#include "RemotePlugin/RemoteGaugeAdapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <Support/TestEnvironment.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace velto {
namespace {

const QString kPrometheus = QStringLiteral("/usr/bin/prometheus");
const QString kNodeExporter = QStringLiteral("/usr/bin/prometheus-node-exporter");

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

std::unique_ptr<QProcess> launch(const QString& program, const QStringList& arguments,
                                 const QString& log) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(log);
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(10'000)) << program.toStdString();
    return process;
}

std::unique_ptr<QProcess> nodeExporter(quint16 port, const QString& folder) {
    // Only the collectors the widget reads: the others are slow or read what a test
    // machine does not have.
    return launch(kNodeExporter,
                  {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                   QStringLiteral("--collector.disable-defaults"),
                   QStringLiteral("--collector.cpu"), QStringLiteral("--collector.meminfo"),
                   QStringLiteral("--collector.netdev"), QStringLiteral("--collector.uname")},
                  folder + QStringLiteral("/node-%1.log").arg(port));
}

const RemoteHost* hostNamed(const RemoteSnapshot& snapshot, quint16 port) {
    const QString instance = QStringLiteral("127.0.0.1:%1").arg(port);
    for (const RemoteHost& host : snapshot.hosts)
        if (host.instance == instance)
            return &host;
    return nullptr;
}

/// Refreshes @p source, one exchange after another, until @p done holds for what it
/// published; false after @p seconds.
template <typename Done> bool refreshUntil(RemoteMetricsSource& source, Done done, int seconds) {
    return QTest::qWaitFor(
        [&] {
            if (source.latest() && done(*source.latest()))
                return true;
            if (!source.isAsking())
                source.tick();
            return false;
        },
        seconds * 1000);
}

TEST(RemoteServerTest, ListsBothExportersMarksAStoppedOneDownAndShowsAStoppedServer) {
    if (!QFileInfo(kPrometheus).isExecutable() || !QFileInfo(kNodeExporter).isExecutable())
        GTEST_SKIP() << "prometheus and prometheus-node-exporter are not installed";
    const QString folder = test::makeTempFolder(QStringLiteral("prometheus"));
    const quint16 first = freePort();
    const quint16 second = freePort();
    const quint16 server = freePort();
    ASSERT_TRUE(first && second && server && first != second);
    std::unique_ptr<QProcess> firstExporter = nodeExporter(first, folder);
    std::unique_ptr<QProcess> secondExporter = nodeExporter(second, folder);
    QFile config(folder + QStringLiteral("/prometheus.yml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1', '127.0.0.1:%2']\n")
                     .arg(first)
                     .arg(second)
                     .toUtf8());
    config.close();
    std::unique_ptr<QProcess> prometheus =
        launch(kPrometheus,
               {QStringLiteral("--config.file=") + config.fileName(),
                QStringLiteral("--storage.tsdb.path=") + folder + QStringLiteral("/data"),
                QStringLiteral("--storage.tsdb.retention.time=1h"),
                QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(server)},
               folder + QStringLiteral("/prometheus.log"));

    RemoteInputs inputs;
    inputs.helperPath = QStringLiteral(VELTO_FETCH_HELPER);
    auto source = std::make_shared<RemoteMetricsSource>(inputs);
    RemoteGaugeAdapter widget(source);
    const std::unique_ptr<QWidget> detail = widget.detailView();
    widget.setRemoteServer(QStringLiteral("http://127.0.0.1:%1/").arg(server), QString());
    widget.start(3600);

    // Network rates are over every interface but lo: where the test runs in a network
    // namespace with loopback only, there are none, and they read as unknown.
    const auto figuresOf = [](const RemoteHost* host) {
        return host && host->up && std::isfinite(host->cpu) && std::isfinite(host->memory) &&
               !(host->rxBytesPerSecond < 0.0) && !(host->txBytesPerSecond < 0.0);
    };
    ASSERT_TRUE(refreshUntil(
        *source,
        [&](const RemoteSnapshot& snapshot) {
            return figuresOf(hostNamed(snapshot, first)) && figuresOf(hostNamed(snapshot, second));
        },
        90))
        << "last: " << (source->latest() ? source->latest()->failure.toStdString() : "nothing");
    const RemoteSnapshot& both = *source->latest();
    EXPECT_EQ(both.hosts.size(), 2u);
    EXPECT_EQ(both.hostsUp(), 2u);
    for (const RemoteHost& host : both.hosts) {
        EXPECT_GE(host.cpu, 0.0);
        EXPECT_LE(host.cpu, 1.0);
        EXPECT_GT(host.memory, 0.0) << "a running machine uses some memory";
        EXPECT_LT(host.memory, 1.0);
    }
    EXPECT_EQ(widget.readings().front().key, "remote.up");
    EXPECT_EQ(widget.readings().front().value, 2.0);
    QCoreApplication::processEvents();
    test::render(*detail, "remote-detail-real-server.png");

    secondExporter->terminate();
    ASSERT_TRUE(secondExporter->waitForFinished(10'000));
    ASSERT_TRUE(refreshUntil(
        *source,
        [&](const RemoteSnapshot& snapshot) {
            const RemoteHost* stopped = hostNamed(snapshot, second);
            return stopped && !stopped->up;
        },
        60));
    const RemoteSnapshot& oneDown = *source->latest();
    EXPECT_EQ(oneDown.hostsUp(), 1u);
    EXPECT_TRUE(figuresOf(hostNamed(oneDown, first)));
    EXPECT_TRUE(std::isnan(hostNamed(oneDown, second)->cpu));
    QCoreApplication::processEvents(); // the view redraws on the change notice's turn
    QStringList down;
    for (const QLabel* label : detail->findChildren<QLabel*>(QStringLiteral("down")))
        down << label->text();
    EXPECT_EQ(down, QStringList{"Down"});
    test::render(*detail, "remote-detail-real-server-one-down.png");

    prometheus->terminate();
    ASSERT_TRUE(prometheus->waitForFinished(20'000));
    ASSERT_TRUE(refreshUntil(
        *source,
        [](const RemoteSnapshot& snapshot) {
            return snapshot.state == RemoteSnapshot::State::Failed;
        },
        30));
    EXPECT_TRUE(source->latest()->failure.contains(QLatin1String("refused")))
        << source->latest()->failure.toStdString();
    EXPECT_EQ(widget.readings().front().key, "remote.up");
    EXPECT_TRUE(std::isnan(widget.readings().front().value));
    widget.stop();
    firstExporter->terminate();
    EXPECT_TRUE(firstExporter->waitForFinished(10'000));
}

} // namespace
} // namespace velto
