// A real Prometheus server scraping the packaged application: velto started as a child
// process with the endpoint switched on, Prometheus started on the loopback with a
// configuration of the test's own, and its query API asked for velto's readings.

#include "HeadlessEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrlQuery>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

namespace {

using velto::test::headlessEnvironment;

/// A loopback port nothing listens on right now.
int freePort() {
    // Listening on port 0 lets the system pick an unused loopback port. The probe is destroyed on
    // return, which closes the socket so the caller can bind the same port.
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    // serverPort() gives 0 if listen failed.
    return probe.serverPort();
}

// Asks the process to end with terminate, and kills it if it has not finished after 5 s. The
// second wait lets the killed process finish before the QProcess is destroyed.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

class PrometheusScrapeTest : public testing::Test {
protected:
    void SetUp() override {
        m_prometheusBinary = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
        // Calling GTEST_SKIP in SetUp also skips the test body, so machines without Prometheus
        // pass over this test.
        if (m_prometheusBinary.isEmpty())
            GTEST_SKIP() << "prometheus is not installed (scripts/dependencies.sh installs it)";
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    void TearDown() override {
        stop(m_prometheus);
        stop(m_velto);
    }

    bool startVelto(int port) {
        const QString config = velto::test::sandboxRoot() + QStringLiteral("/config/velto");
        QDir().mkpath(config);
        QFile settings(config + QStringLiteral("/org.velto.velto.json"));
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        // The settings are written before the child starts, so the metrics endpoint is already on,
        // with the chosen port, when velto first reads its store. The public IP lookup is switched
        // off.
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("publicIPLookupEnabled"), false},
                                                 {QStringLiteral("metrics.enabled"), true},
                                                 {QStringLiteral("metrics.port"), port}})
                           .toJson());
        settings.close();
        m_velto.setProcessEnvironment(headlessEnvironment());
        // velto's stderr goes to the test's own stderr, so its messages appear in the test log.
        m_velto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_velto.start(QStringLiteral(VELTO_APP_EXECUTABLE), {});
        // waitForStarted only confirms that the process launched, not that the endpoint is
        // listening; the polling in waitForValue covers the rest.
        return m_velto.waitForStarted(10000);
    }

    bool startPrometheus(int veltoPort, int port) {
        const QString folder = velto::test::makeTempFolder(QStringLiteral("prometheus"));
        QFile config(folder + QStringLiteral("/prometheus.yml"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // Scraping and evaluating every second lets samples appear within seconds. The only target
        // is velto on the port chosen for it.
        config.write(QStringLiteral("global:\n"
                                    "  scrape_interval: 1s\n"
                                    "  evaluation_interval: 1s\n"
                                    "scrape_configs:\n"
                                    "  - job_name: velto\n"
                                    "    static_configs:\n"
                                    "      - targets: ['127.0.0.1:%1']\n")
                         .arg(veltoPort)
                         .toUtf8());
        config.close();
        // Prometheus's output is merged into one channel so the failure message can print all of
        // it with readAll.
        m_prometheus.setProcessChannelMode(QProcess::MergedChannels);
        m_prometheus.start(
            m_prometheusBinary,
            {QStringLiteral("--config.file=") + config.fileName(),
             QStringLiteral("--storage.tsdb.path=") + folder + QStringLiteral("/data"),
             QStringLiteral("--storage.tsdb.retention.time=1h"),
             QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)});
        // The port is stored so that query() knows where to send its requests.
        m_prometheusPort = port;
        return m_prometheus.waitForStarted(10000);
    }

    /// The result vector of @p query on the server, empty until it has samples.
    QJsonArray query(const QString& promql) {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(m_prometheusPort));
        QUrlQuery parameters;
        parameters.addQueryItem(QStringLiteral("query"), promql);
        url.setQuery(parameters);
        QNetworkReply* reply = m_network.get(QNetworkRequest(url));
        QElapsedTimer clock;
        clock.start();
        // The reply finishes only while events are processed, so events are pumped in 50 ms slices
        // for up to 5 s. A reply still unfinished after that leaves unparsable or empty JSON and
        // so an empty result.
        while (!reply->isFinished() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        // An instant-query answer has the form {"data":{"result":[...]}}; a key missing at any
        // level gives an empty array.
        return answer.value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("result"))
            .toArray();
    }

    /// The first sample's value of @p promql once the server has one, within @p ms.
    std::optional<double> waitForValue(const QString& promql, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            const QJsonArray result = query(promql);
            if (!result.isEmpty()) {
                const QJsonArray value =
                    result.first().toObject().value(QStringLiteral("value")).toArray();
                // A sample's value is a pair of timestamp and text, so index 1 is converted from a
                // string: [t, "0.42"] gives 0.42.
                return value.at(1).toString().toDouble();
            }
            // If either child has exited, the wait ends at once instead of polling for the full
            // time.
            if (m_velto.state() == QProcess::NotRunning ||
                m_prometheus.state() == QProcess::NotRunning)
                return std::nullopt;
            QElapsedTimer pause;
            pause.start();
            // Waits half a second between queries while still processing events.
            while (pause.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return std::nullopt;
    }

    QString m_prometheusBinary;
    QProcess m_velto;
    QProcess m_prometheus;
    int m_prometheusPort = 0;
    QNetworkAccessManager m_network;
};

} // namespace

TEST_F(PrometheusScrapeTest, PrometheusScrapesVeltosCPUReadingAndItsPluginsTickTime) {
    const int veltoPort = freePort();
    ASSERT_TRUE(startVelto(veltoPort));
    ASSERT_TRUE(startPrometheus(veltoPort, freePort()));

    // 30 s leaves time for velto to start, take its first readings and be scraped at least once.
    const std::optional<double> cpu = waitForValue(QStringLiteral("velto_cpu_usage_ratio"), 30000);
    ASSERT_TRUE(cpu) << "no CPU reading scraped; prometheus said:\n"
                     << m_prometheus.readAll().toStdString();
    // A usage ratio has to lie between 0 and 1.
    EXPECT_GE(*cpu, 0.0);
    EXPECT_LE(*cpu, 1.0);
    // The "== 1" comparison returns a sample only while up is 1, so an empty result means the last
    // scrape failed.
    EXPECT_TRUE(waitForValue(QStringLiteral("up{job=\"velto\"} == 1"), 5000));

    // The CPU gauge has ticked for seconds by now: its bundle's account holds real time.
    const std::optional<double> ticks = waitForValue(
        QStringLiteral("velto_plugin_tick_seconds_total{plugin=\"CPUGauge.bundle\"}"), 10000);
    ASSERT_TRUE(ticks) << "no tick time of the CPU plug-in";
    // The counter of the CPU plug-in's bundle must have grown above zero after several seconds of
    // ticking.
    EXPECT_GT(*ticks, 0.0);
    const std::optional<double> memory =
        waitForValue(QStringLiteral("velto_process_resident_memory_bytes"), 5000);
    ASSERT_TRUE(memory);
    // More than 1e6 bytes of resident memory rules out a zero or near-zero value.
    EXPECT_GT(*memory, 1e6);
}
