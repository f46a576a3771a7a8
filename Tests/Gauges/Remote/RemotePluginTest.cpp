// The remote widget as the host sees it: its readings, its views drawn from answers
// the source takes in, the server handed over through its role, and its module.

#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"
#include "Gauges/GaugeKit/ViewTestParts.h"
#include "RemotePlugin/RemoteGaugeAdapter.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

HttpsGet::Answer body(QByteArray bytes) {
    return HttpsGet::Answer{std::move(bytes), QString(), {}};
}

/// What a refresh ends with, and the redraws its change notice brings.
void take(RemoteMetricsSource& source, HttpsGet::Answer answer) {
    source.answered(std::move(answer));
    QCoreApplication::processEvents();
}

QByteArray answerWith(const QByteArray& series) {
    return R"({"status":"success","data":{"resultType":"vector","result":[)" + series + "]}}";
}

QByteArray sample(const char* instance, const char* figure, const char* value) {
    return QByteArray(R"({"metric":{"instance":")") + instance + R"(","velto":")" + figure +
           R"("},"value":[1,")" + value + R"("]})";
}

QStringList texts(const QWidget& view, const char* name) {
    QStringList found;
    for (const QLabel* label : view.findChildren<QLabel*>(QLatin1String(name)))
        if (label->isVisibleTo(&view))
            found << label->text();
    return found;
}

// Three hosts: a busy one, a quiet one, one down.
QByteArray threeHosts() {
    return answerWith(
        sample("build.lan:9100", "up", "1") + "," + sample("build.lan:9100", "cpu", "0.93") + "," +
        sample("build.lan:9100", "memory", "0.61") + "," +
        sample("build.lan:9100", "rx", "1536000") + "," + sample("build.lan:9100", "tx", "20480") +
        "," + sample("nas.lan:9100", "up", "0") + "," + sample("web-1:9100", "up", "1") + "," +
        sample("web-1:9100", "cpu", "0.12") + "," + sample("web-1:9100", "memory", "0.35") + "," +
        sample("web-1:9100", "rx", "512") + "," + sample("web-1:9100", "tx", "NaN"));
}

TEST(RemoteGaugeAdapterTest, ReadingsHeadlineFirstThenEachHostsFigures) {
    auto source = std::make_shared<RemoteMetricsSource>();
    RemoteGaugeAdapter adapter(source);
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "nothing read yet";
    take(*source, body(threeHosts()));
    using enum ReadingUnit;
    test::expectReadings(
        test::readingsOf(adapter, *source),
        {{"remote.up", "Hosts up", 2, Count, 3},
         {"remote.cpu", "Busiest CPU", 0.93, Ratio, 1},
         {"remote.build.lan:9100.up", "build.lan:9100 up", 1, Count, 1},
         {"remote.build.lan:9100.cpu", "build.lan:9100 CPU", 0.93, Ratio, 1},
         {"remote.build.lan:9100.memory", "build.lan:9100 memory", 0.61, Ratio, 1},
         {"remote.build.lan:9100.rx", "build.lan:9100 download", 1536000, BytesPerSecond},
         {"remote.build.lan:9100.tx", "build.lan:9100 upload", 20480, BytesPerSecond},
         {"remote.nas.lan:9100.up", "nas.lan:9100 up", 0, Count, 1},
         {"remote.nas.lan:9100.cpu", "nas.lan:9100 CPU", kNaN, Ratio, 1},
         {"remote.nas.lan:9100.memory", "nas.lan:9100 memory", kNaN, Ratio, 1},
         {"remote.nas.lan:9100.rx", "nas.lan:9100 download", kNaN, BytesPerSecond},
         {"remote.nas.lan:9100.tx", "nas.lan:9100 upload", kNaN, BytesPerSecond},
         {"remote.web-1:9100.up", "web-1:9100 up", 1, Count, 1},
         {"remote.web-1:9100.cpu", "web-1:9100 CPU", 0.12, Ratio, 1},
         {"remote.web-1:9100.memory", "web-1:9100 memory", 0.35, Ratio, 1},
         {"remote.web-1:9100.rx", "web-1:9100 download", 512, BytesPerSecond},
         {"remote.web-1:9100.tx", "web-1:9100 upload", kNaN, BytesPerSecond}});

    // A failed refresh knows no host now: the headline is unknown, not a stale figure.
    take(*source, HttpsGet::Answer{std::nullopt, QStringLiteral("Could not fetch"), {}});
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"remote.up", "Hosts up", kNaN, Count, kNaN},
                          {"remote.cpu", "Busiest CPU", kNaN, Ratio, 1}});
}

TEST(RemoteGaugeAdapterTest, TheViewsShowHostsDownHostsFailuresAndAMissingServer) {
    auto source = std::make_shared<RemoteMetricsSource>();
    RemoteGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    EXPECT_EQ(texts(*detail, "waiting").size(), 1);

    take(*source, body(threeHosts()));
    EXPECT_EQ(texts(*menuBar, "value"), QStringList{"2/3 93%"});
    EXPECT_EQ(texts(*detail, "caption"),
              (QStringList{"build.lan:9100", "nas.lan:9100", "web-1:9100"}));
    EXPECT_EQ(texts(*detail, "cpu"), (QStringList{"CPU 93%", "CPU 12%"}));
    EXPECT_EQ(texts(*detail, "down"), QStringList{"Down"});
    EXPECT_EQ(texts(*detail, "figures"),
              (QStringList{"Memory 61%   \u2193 1.5 MB/s   \u2191 20.0 KB/s",
                           "Memory 35%   \u2193 512.0 B/s   \u2191 \u2013"}));
    EXPECT_EQ(
        detail->findChild<QLabel*>(QStringLiteral("down"))->palette().color(QPalette::WindowText),
        test::kLoadRed);
    EXPECT_TRUE(texts(*detail, "message").isEmpty());
    EXPECT_TRUE(texts(*detail, "waiting").isEmpty());
    test::render(*detail, "remote-detail-hosts.png");
    test::render(*menuBar, "remote-menubar-hosts.png");

    take(*source, HttpsGet::Answer{std::nullopt,
                                   QStringLiteral("127.0.0.1 did not answer within 4 seconds."),
                                   {}});
    EXPECT_EQ(texts(*menuBar, "value"), QStringList{"!"});
    EXPECT_EQ(texts(*detail, "message"), QStringList{"127.0.0.1 did not answer within 4 seconds."});
    EXPECT_TRUE(texts(*detail, "caption").isEmpty());
    test::render(*detail, "remote-detail-failed.png");

    adapter.setRemoteServer(QString(), QString());
    adapter.start(3600);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(*menuBar, "value"), QStringList{"\u2013"});
    EXPECT_EQ(texts(*detail, "message"),
              QStringList{"No Prometheus server set. Give its address in Settings."});
    test::render(*detail, "remote-detail-no-server.png");
    adapter.stop();
}

TEST(RemotePluginModuleTest, OffersItsPrincipalClassToTheHost) {
    test::GaugeModule module{VELTO_REMOTE_PLUGIN_MODULE, "RemoteGaugeAdapter", "RemotePluginMain",
                             "remote", "Remote hosts"};
    const std::shared_ptr<VeltoWidget> widget = test::checkGaugeModule(module);
    ASSERT_NE(widget, nullptr);
    EXPECT_NE(dynamic_cast<RemoteServerConfigurable*>(widget.get()), nullptr)
        << "the host finds where to hand the server";
}

} // namespace
} // namespace velto
