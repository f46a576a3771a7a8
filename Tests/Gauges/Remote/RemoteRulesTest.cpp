// The remote gauge's rules: which address it asks, and what a Prometheus answer says.
// Recorded answers come from a Prometheus 2.42 scraping two node_exporters, one of
// them stopped for the second recording.

#include "RemoteCore/RemoteAnswerRules.h"
#include "RemoteCore/RemoteQueryRules.h"

#include <QFile>
#include <QUrlQuery>
#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

using Hosts = RemoteAnswerRules::Hosts;

QByteArray recorded(const char* name) {
    QFile file(QStringLiteral(VELTO_FIXTURES "/prometheus/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

Hosts hostsIn(const QByteArray& body) {
    auto parsed = RemoteAnswerRules::parse(body);
    if (const QString* failure = std::get_if<QString>(&parsed)) {
        ADD_FAILURE() << failure->toStdString();
        return {};
    }
    return std::get<Hosts>(std::move(parsed));
}

QString failureOf(const QByteArray& body) {
    auto parsed = RemoteAnswerRules::parse(body);
    const QString* failure = std::get_if<QString>(&parsed);
    return failure ? *failure : QStringLiteral("(parsed)");
}

QByteArray answerWith(const QByteArray& series) {
    return R"({"status":"success","data":{"resultType":"vector","result":[)" + series + "]}}";
}

QByteArray sample(const char* instance, const char* figure, const char* value) {
    return QByteArray(R"({"metric":{"instance":")") + instance + R"(","velto":")" + figure +
           R"("},"value":[1797195913.602,")" + value + R"("]})";
}

TEST(RemoteQueryRulesTest, ServerAddressesAreHttpOrHttpsWithoutSecretsOrQueries) {
    const auto ok = [](const char* typed) {
        const auto checked = RemoteQueryRules::serverURL(QString::fromUtf8(typed));
        return std::holds_alternative<QUrl>(checked) ? std::get<QUrl>(checked).toString()
                                                     : QStringLiteral("refused");
    };
    EXPECT_EQ(ok(" http://127.0.0.1:9090/ "), "http://127.0.0.1:9090");
    EXPECT_EQ(ok("https://metrics.example.org/prometheus/"),
              "https://metrics.example.org/prometheus");
    for (const char* refused :
         {"", "ftp://host/", "127.0.0.1:9090", "file:///etc/passwd", "https://user:secret@host/",
          "https://host/?x=1", "http://", "https://host/#top"})
        EXPECT_EQ(ok(refused), "refused") << refused;
}

TEST(RemoteQueryRulesTest, TheQueryGoesBelowTheServersPathFullyEncoded) {
    const QUrl url = RemoteQueryRules::queryURL(QUrl(QStringLiteral("https://h.example/prom")),
                                                QStringLiteral("up{job=\"a b\"} or x+1"));
    EXPECT_EQ(url.path(), "/prom/api/v1/query");
    const QString encoded = url.toString(QUrl::FullyEncoded);
    EXPECT_FALSE(encoded.contains(QLatin1Char(' ')) || encoded.contains(QLatin1Char('+')) ||
                 encoded.contains(QLatin1Char('"')))
        << "a + in a query string reads as a space on the server: " << encoded.toStdString();
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
              "up{job=\"a b\"} or x+1");
}

TEST(RemoteAnswerRulesTest, RecordedAnswersListEveryTargetAndMarkTheStoppedOneDown) {
    const Hosts both = hostsIn(recorded("two-hosts-up.json"));
    ASSERT_EQ(both.hosts.size(), 2u);
    EXPECT_EQ(both.hosts[0].instance, "127.0.0.1:19101");
    EXPECT_EQ(both.hosts[1].instance, "127.0.0.1:19102");
    EXPECT_TRUE(both.hosts[0].up && both.hosts[1].up);
    EXPECT_DOUBLE_EQ(both.hosts[0].memory, 0.05188848612513741);
    EXPECT_DOUBLE_EQ(both.hosts[1].cpu, 1.0);
    EXPECT_EQ(both.hosts[0].rxBytesPerSecond, 0.0);

    const Hosts oneDown = hostsIn(recorded("one-host-down.json"));
    ASSERT_EQ(oneDown.hosts.size(), 2u);
    EXPECT_TRUE(oneDown.hosts[0].up);
    const RemoteHost& down = oneDown.hosts[1];
    EXPECT_FALSE(down.up);
    // The server still rates the last minute of a stopped target: a down host shows none of it.
    EXPECT_TRUE(std::isnan(down.cpu) && std::isnan(down.rxBytesPerSecond) &&
                std::isnan(down.txBytesPerSecond) && std::isnan(down.memory));
}

TEST(RemoteAnswerRulesTest, TheServersOwnErrorIsNamed) {
    EXPECT_EQ(RemoteAnswerRules::serverError(recorded("bad-data.json")),
              "bad_data: invalid parameter \"query\": 1:8: parse error: unclosed left "
              "parenthesis");
    EXPECT_TRUE(failureOf(recorded("bad-data.json")).contains(QLatin1String("bad_data")));
    EXPECT_EQ(RemoteAnswerRules::serverError(R"({"status":"error"})"), "no reason given");
    EXPECT_EQ(RemoteAnswerRules::serverError("<html>502 Bad Gateway</html>"), "");
    const QString longError =
        RemoteAnswerRules::serverError(R"({"status":"error","errorType":"execution","error":")" +
                                       QByteArray(5000, 'x') + "\\nsecond line\"}");
    EXPECT_LE(longError.size(), 200) << "one short line for people";
    EXPECT_FALSE(longError.contains(QLatin1Char('\n')));
}

TEST(RemoteAnswerRulesTest, EveryMalformedShapeIsAFailureThatSaysSo) {
    const QByteArray whole = recorded("two-hosts-up.json");
    const std::vector<QByteArray> hostile{
        "",
        whole.left(whole.size() / 2),
        "[]",
        "null",
        R"({"status":"success"})",
        R"({"status":"pending","data":{}})",
        R"({"status":"success","data":[]})",
        R"({"status":"success","data":{"resultType":"matrix","result":[]}})",
        R"({"status":"success","data":{"resultType":"vector","result":{}}})",
        answerWith("1"),
        answerWith(R"({"metric":"up","value":[1,"1"]})"),
        answerWith(R"({"metric":{"instance":"a","velto":"up"},"value":[1,1]})"),
        answerWith(R"({"metric":{"instance":"a","velto":"up"},"value":["1","1"]})"),
        answerWith(R"({"metric":{"instance":"a","velto":"up"},"value":[1]})"),
        answerWith(R"({"metric":{"instance":"a","velto":"up"},"value":[1,"1",2]})"),
        answerWith(sample("a", "up", "one")),
        answerWith(sample("a", "up", "1x")),
        answerWith(sample("a", "up", "")),
        QByteArray(100000, '['),
    };
    for (const QByteArray& body : hostile) {
        SCOPED_TRACE(body.left(120).toStdString());
        const QString failure = failureOf(body);
        EXPECT_NE(failure, "(parsed)");
        EXPECT_TRUE(failure.startsWith(QLatin1String("The server"))) << failure.toStdString();
    }
}

TEST(RemoteAnswerRulesTest, OddValuesReadAsUnknownOrTheNearestBound) {
    const Hosts hosts = hostsIn(answerWith(
        sample("a", "up", "1") + "," + sample("a", "cpu", "NaN") + "," +
        sample("a", "memory", "1e400") + "," + sample("a", "rx", "-5") + "," +
        sample("a", "tx", "+Inf") + "," + sample("b", "up", "NaN") + "," + sample("c", "up", "1") +
        "," + sample("c", "cpu", "-0.2") + "," + sample("c", "memory", "1.7") + "," +
        sample("c", "rx", "1e-400") + "," + sample("c", "tx", "123456789012345678901234567890")));
    ASSERT_EQ(hosts.hosts.size(), 3u);
    const RemoteHost& a = hosts.hosts[0];
    EXPECT_TRUE(std::isnan(a.cpu) && std::isnan(a.memory) && std::isnan(a.rxBytesPerSecond) &&
                std::isnan(a.txBytesPerSecond));
    EXPECT_FALSE(hosts.hosts[1].up) << "an up that is not a number is not up";
    const RemoteHost& c = hosts.hosts[2];
    EXPECT_EQ(c.cpu, 0.0);
    EXPECT_EQ(c.memory, 1.0);
    EXPECT_EQ(c.rxBytesPerSecond, 0.0);
    EXPECT_DOUBLE_EQ(c.txBytesPerSecond, 1.2345678901234568e29);
}

TEST(RemoteAnswerRulesTest, HostsAreTheInstancesWithUpOnceEachAndBounded) {
    QByteArray series =
        sample("b", "cpu", "0.5") + "," + sample("b", "up", "1") + "," + sample("b", "up", "0") +
        "," + sample("b", "cpu", "0.9") + "," + sample("orphan", "cpu", "0.3") + "," +
        sample("", "up", "1") + "," + R"({"metric":{"velto":"up"},"value":[1,"1"]},)" +
        R"({"metric":{"instance":"a","job":"x"},"value":[1,"1"]},)" + sample("a", "up", "1");
    const Hosts hosts = hostsIn(answerWith(series));
    ASSERT_EQ(hosts.hosts.size(), 2u) << "a, b; no orphan, no nameless target";
    EXPECT_EQ(hosts.hosts[0].instance, "a");
    EXPECT_EQ(hosts.hosts[1].instance, "b");
    EXPECT_TRUE(hosts.hosts[1].up) << "the first of a series given twice counts";
    EXPECT_EQ(hosts.hosts[1].cpu, 0.5);

    QByteArray many;
    for (int i = 0; i < 250; ++i)
        many +=
            (i ? "," : "") +
            sample(qPrintable(QStringLiteral("h%1").arg(i, 3, 10, QLatin1Char('0'))), "up", "1");
    const Hosts bounded = hostsIn(answerWith(many));
    EXPECT_EQ(bounded.hosts.size(), RemoteAnswerRules::kMaxHosts);
    EXPECT_EQ(bounded.notShown, 250 - RemoteAnswerRules::kMaxHosts);
    EXPECT_EQ(bounded.hosts.back().instance, "h099");
}

} // namespace
} // namespace velto
