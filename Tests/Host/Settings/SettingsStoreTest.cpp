/*
 * Exercises SettingsStore against a real settings file in a temporary folder. It covers reads of
 * absent or wrongly typed keys, what the setters write, the willChange notification that each
 * write sends first, the launch-at-login failure path, alert rules, and the remote server token
 * kept in the file. The fixture gives each test its own domain folder and a temporary autostart
 * folder. The helpers write raw JSON into the domain file or read it back, so a test can set up
 * hand-edited content and inspect exactly what was stored.
 */
#include "Settings/SettingsStore.h"

#include "Settings/RemoteServerToken.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <Storage/UserDefaults.h>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velto;
using velto::platform::LaunchAtLogin;
using velto::platform::UserDefaults;

namespace {

const QString kDomain = QStringLiteral("org.velto.velto");

/// Everything written to file descriptor 1 while @p work runs.
QByteArray captureStandardOutput(const std::function<void()>& work) {
    const QString path = test::makeTempFolder() + QStringLiteral("/stdout");
    // Flushing stdout before the swap keeps earlier buffered output out of the capture. Flushing
    // again after work pushes its buffered output into the file before descriptor 1 is restored
    // from the saved copy.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    // The file is opened write-only with owner-only permissions. After dup2 it is also reachable
    // as descriptor 1, so the original descriptor can be closed at once.
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    work();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    QFile captured(path);
    // If the file cannot be read back, the marker text is returned; it has no newline, so the
    // one-line check below fails visibly.
    return captured.open(QIODevice::ReadOnly) ? captured.readAll() : QByteArray("<not captured>");
}

/// The permission bits of @p path.
unsigned modeOf(const QString& path) {
    struct stat info {};
    // Masks to the nine permission bits so that 0600 compares directly; a failed stat gives 0.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class SettingsStoreTest : public testing::Test {
protected:
    // Each fixture gets fresh temporary folders for the settings domain and for launch at login.
    SettingsStoreTest()
        : m_defaults(kDomain, test::makeTempFolder()),
          m_store(m_defaults, LaunchAtLogin(test::makeTempFolder(), QStringLiteral("/opt/velto"))) {
    }

    // Replaces the domain file's content with @p json verbatim, standing in for a hand edit.
    void writeDomain(const QByteArray& json) {
        QFile file(m_defaults.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(json), json.size());
    }

    QJsonObject onDisk() const {
        QFile file(m_defaults.filePath());
        // A missing or unreadable file reads as an empty object.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    UserDefaults m_defaults;
    SettingsStore m_store;
};

} // namespace

// Reads fall back per widget: unknown names default to on, while disk, sensors and remote default
// to off. None of these reads creates the settings file.
TEST_F(SettingsStoreTest, FreshDomainReadsTheDefaultsWithoutWritingAnything) {
    EXPECT_EQ(m_store.refreshInterval(), 1.0);
    EXPECT_TRUE(m_store.isEnabled(QStringLiteral("cpu")));
    EXPECT_TRUE(m_store.isEnabled(QStringLiteral("never seen")));
    EXPECT_TRUE(m_store.isEnabled(QStringLiteral("battery")));
    EXPECT_FALSE(m_store.isEnabled(QStringLiteral("disk"))) << "off until switched on";
    EXPECT_FALSE(m_store.isEnabled(QStringLiteral("sensors")));
    EXPECT_FALSE(m_store.isEnabled(QStringLiteral("remote"))) << "nothing to show without a server";
    EXPECT_TRUE(m_store.publicIPLookupEnabled());
    EXPECT_FALSE(m_store.compactMenuBar());
    EXPECT_FALSE(m_store.launchAtLoginEnabled());
    EXPECT_FALSE(QFileInfo::exists(m_defaults.filePath()));
}

TEST_F(SettingsStoreTest, WrongTypesOnDiskReadAsTheDefaults) {
    // Every value is the wrong type except ram's 0 and disk's true, which count as booleans. The
    // rest read as their defaults, and the string under compactMenuBar wins over the older key's
    // true.
    writeDomain(R"({"widget.cpu.enabled": "no", "widget.ram.enabled": 0, "widget.gpu.enabled": 2,
                    "widget.disk.enabled": true, "widget.sensors.enabled": "yes",
                    "publicIPLookupEnabled": "false", "refreshInterval": "5",
                    "compactMenuBar": "true", "combineMenuBarItems": true})");
    EXPECT_TRUE(m_store.isEnabled(QStringLiteral("cpu")));
    EXPECT_FALSE(m_store.isEnabled(QStringLiteral("ram")));
    EXPECT_TRUE(m_store.isEnabled(QStringLiteral("gpu")));
    EXPECT_TRUE(m_store.isEnabled(QStringLiteral("disk"))) << "switched on";
    EXPECT_FALSE(m_store.isEnabled(QStringLiteral("sensors"))) << "text reads as its default";
    EXPECT_TRUE(m_store.publicIPLookupEnabled());
    EXPECT_EQ(m_store.refreshInterval(), 1.0);
    EXPECT_FALSE(m_store.compactMenuBar()) << "the text under the new key hides the older key";
}

TEST_F(SettingsStoreTest, SettersWriteTheRegisteredKeysAndNothingIsClamped) {
    // Only the older key is set, so compactMenuBar reads true from it until the new key is
    // written.
    writeDomain(R"({"combineMenuBarItems": true})");
    EXPECT_TRUE(m_store.compactMenuBar());
    m_store.setCompactMenuBar(false);
    m_store.setEnabled(false, QStringLiteral("my plug.in"));
    m_store.setPublicIPLookupEnabled(false);
    // -3 is written as given but reads back as 1.0. The older combine key stays on disk untouched,
    // and the widget name goes into its key verbatim, spaces and dot included.
    m_store.setRefreshInterval(-3);
    EXPECT_EQ(onDisk(), QJsonObject({{QStringLiteral("combineMenuBarItems"), true},
                                     {QStringLiteral("compactMenuBar"), false},
                                     {QStringLiteral("widget.my plug.in.enabled"), false},
                                     {QStringLiteral("publicIPLookupEnabled"), false},
                                     {QStringLiteral("refreshInterval"), -3}}));
    EXPECT_FALSE(m_store.compactMenuBar());
    EXPECT_FALSE(m_store.isEnabled(QStringLiteral("my plug.in")));
    EXPECT_EQ(m_store.refreshInterval(), 1.0);
    m_store.setRefreshInterval(12);
    EXPECT_EQ(m_store.refreshInterval(), 12.0);
}

TEST_F(SettingsStoreTest, MetricsAreOffOnTheLoopbackUntilChosenAndRoundTrip) {
    EXPECT_FALSE(m_store.metricsEnabled());
    EXPECT_EQ(m_store.metricsPort(), 9101);
    EXPECT_EQ(m_store.metricsAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(m_store.metricsTextfileDirectory().isEmpty());
    m_store.setMetricsEnabled(true);
    m_store.setMetricsPort(9200);
    // The address is trimmed before it is written, as the expected file content shows.
    m_store.setMetricsAddress(QStringLiteral(" 0.0.0.0 "));
    m_store.setMetricsTextfileDirectory(QStringLiteral("/var/lib/prometheus/node-exporter"));
    EXPECT_EQ(onDisk(), QJsonObject({{QStringLiteral("metrics.enabled"), true},
                                     {QStringLiteral("metrics.port"), 9200},
                                     {QStringLiteral("metrics.address"), QStringLiteral("0.0.0.0")},
                                     {QStringLiteral("metrics.textfileDirectory"),
                                      QStringLiteral("/var/lib/prometheus/node-exporter")}}));
    EXPECT_TRUE(m_store.metricsEnabled());
    EXPECT_EQ(m_store.metricsPort(), 9200);
    EXPECT_EQ(m_store.metricsAddress(), QStringLiteral("0.0.0.0"));
    // A hand-edited port out of range falls back rather than binding a random one.
    writeDomain(R"({"metrics.enabled": "yes", "metrics.port": 70000, "metrics.address": ""})");
    // After the hand edit, the string, the port above 65535 and the empty address all read as the
    // defaults.
    EXPECT_FALSE(m_store.metricsEnabled());
    EXPECT_EQ(m_store.metricsPort(), 9101);
    EXPECT_EQ(m_store.metricsAddress(), QStringLiteral("127.0.0.1"));
}

TEST_F(SettingsStoreTest, ObserversAreToldBeforeEveryWriteEvenOfAnEqualValue) {
    std::vector<double> seen;
    // Each notification records the interval the store reports at that moment, which shows whether
    // the new value has been written yet.
    QObject::connect(&m_store, &Observable::willChange,
                     [&] { seen.push_back(m_store.refreshInterval()); });
    const auto inode = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(m_defaults.filePath()).constData(), &info);
        return info.st_ino;
    };
    m_store.setRefreshInterval(2.0);
    // The inode is compared because the second write stores an equal value. A new inode shows that
    // the file was written again as a new file rather than skipped.
    const ino_t first = inode();
    m_store.setRefreshInterval(2.0);
    EXPECT_EQ(seen, (std::vector<double>{1.0, 2.0})) << "the old value when told";
    EXPECT_NE(inode(), first) << "an equal value is written again";

    seen.clear();
    // Each of these four setters receives the value already in effect, yet each still notifies
    // once.
    m_store.setEnabled(true, QStringLiteral("cpu"));
    m_store.setPublicIPLookupEnabled(true);
    m_store.setCompactMenuBar(false);
    m_store.setLaunchAtLoginEnabled(false);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(SettingsStoreTest, FailedLaunchAtLoginChangePrintsOneLine) {
    // A plain file where the autostart folder's parent should be.
    const QString blocked = test::makeTempFolder() + QStringLiteral("/file");
    // A regular file here means the autostart folder under it cannot be created, so enabling
    // launch at login must fail.
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
    SettingsStore store(m_defaults, LaunchAtLogin(blocked + QStringLiteral("/autostart"),
                                                  QStringLiteral("/opt/velto")));
    bool toldFirst = false;
    QObject::connect(&store, &Observable::willChange, [&] { toldFirst = true; });

    // The failure message is captured at the descriptor level. Exactly one line with that prefix
    // is expected, the notification is still sent, and the setting stays off.
    const QByteArray output = captureStandardOutput([&] { store.setLaunchAtLoginEnabled(true); });
    EXPECT_TRUE(toldFirst);
    EXPECT_EQ(output.count('\n'), 1) << output.toStdString();
    EXPECT_TRUE(output.startsWith("SettingsStore: launch-at-login change failed: cannot create"))
        << output.toStdString();
    EXPECT_FALSE(store.launchAtLoginEnabled());
    EXPECT_FALSE(QFileInfo::exists(m_defaults.filePath())) << "launch at login is never stored";
}

namespace {

// Reading shapes for the alert tests; the upload reading with Scale::Other gets no alert rule.
const AlertDefaults::ReadingShape kCPU{"cpu.total", AlertDefaults::Scale::Ratio, 1.0};
const AlertDefaults::ReadingShape kGPU{"gpu.utilization", AlertDefaults::Scale::Ratio, 1.0};
const AlertDefaults::ReadingShape kUpload{"network.tx", AlertDefaults::Scale::Other, NAN};

} // namespace

TEST_F(SettingsStoreTest, AlertsAreOffInAFreshDomainAndTheMasterSwitchTurnsEveryRuleOn) {
    EXPECT_FALSE(m_store.alertsNotify());
    const AlertDefaults::ReadingShape readings[] = {kCPU, kUpload, kGPU};
    // Rules come back in input order, with readings that have no rule dropped. While the master
    // switch is off, every rule reads as disabled.
    std::vector<AlertRule> rules = m_store.alertRules(readings);
    ASSERT_EQ(rules.size(), 2u) << "the upload rate has no rule";
    EXPECT_EQ(rules[0].key, "cpu.total");
    EXPECT_EQ(rules[1].key, "gpu.utilization");
    EXPECT_FALSE(rules[0].enabled || rules[1].enabled);
    EXPECT_TRUE(onDisk().isEmpty()) << "reading writes nothing";

    // With the master switch on, rules default to enabled unless their own key is stored as false.
    m_store.setAlertsNotify(true);
    m_store.setAlertEnabled(QStringLiteral("gpu.utilization"), false);
    rules = m_store.alertRules(readings);
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_FALSE(rules[1].enabled);
    EXPECT_EQ(onDisk().value(QStringLiteral("alerts.notify")), QJsonValue(true));
    EXPECT_EQ(onDisk().value(QStringLiteral("alert.gpu.utilization.enabled")), QJsonValue(false));
}

TEST_F(SettingsStoreTest, AlertFieldsRoundTripUnderTheirKeys) {
    // Counts notifications; each of the three field setters below must notify exactly once.
    int told = 0;
    QObject::connect(&m_store, &Observable::willChange, [&] { ++told; });
    const QString key = QStringLiteral("cpu.total");
    m_store.setAlertWarning(key, 0.75);
    m_store.setAlertCritical(key, 0.85);
    m_store.setAlertDuration(key, 45);
    EXPECT_EQ(told, 3);
    const QJsonObject disk = onDisk();
    EXPECT_EQ(disk.value(QStringLiteral("alert.cpu.total.warning")), QJsonValue(0.75));
    EXPECT_EQ(disk.value(QStringLiteral("alert.cpu.total.critical")), QJsonValue(0.85));
    EXPECT_EQ(disk.value(QStringLiteral("alert.cpu.total.duration")), QJsonValue(45));
    AlertRule rule = m_store.alertRule(kCPU);
    EXPECT_EQ(rule.warning, 0.75);
    EXPECT_EQ(rule.critical, 0.85);
    EXPECT_EQ(rule.duration, 45.0);

    // NaN cannot be a JSON number, so it is written as null and read back as NaN.
    m_store.setAlertCritical(key, NAN);
    EXPECT_TRUE(onDisk().value(QStringLiteral("alert.cpu.total.critical")).isNull());
    EXPECT_TRUE(std::isnan(m_store.alertRule(kCPU).critical));
}

TEST_F(SettingsStoreTest, HandEditedAlertSettingsReadAsTheDefaults) {
    // Every value here is wrongly typed or out of line, and the test expects the rule values below
    // in place of them.
    writeDomain(R"({"alerts.notify": "yes",
                    "alert.cpu.total.enabled": 0,
                    "alert.cpu.total.warning": 0.99,
                    "alert.cpu.total.critical": 0.5,
                    "alert.cpu.total.duration": -5,
                    "alert.gpu.utilization.warning": "high",
                    "alert.gpu.utilization.duration": 1e300})");
    EXPECT_FALSE(m_store.alertsNotify());
    // storedAlert returns the raw stored value, so the 0 is still visible here even though the
    // rule reads it as false.
    EXPECT_EQ(m_store.storedAlert(QStringLiteral("cpu.total")).enabled, QJsonValue(0));
    m_store.setAlertsNotify(true);
    // The master switch is turned on first so that the enabled flags are read at all. cpu's 0.99
    // warning reads as 0.90, its 0.5 critical as NaN and its -5 duration as 120; gpu's text
    // warning and 1e300 duration read as 0.95 and 300.
    const AlertRule cpu = m_store.alertRule(kCPU);
    EXPECT_FALSE(cpu.enabled) << "the number 0 counts as a Bool";
    EXPECT_DOUBLE_EQ(cpu.warning, 0.90);
    EXPECT_TRUE(std::isnan(cpu.critical));
    EXPECT_EQ(cpu.duration, 120.0);
    const AlertRule gpu = m_store.alertRule(kGPU);
    EXPECT_TRUE(gpu.enabled);
    EXPECT_DOUBLE_EQ(gpu.warning, 0.95);
    EXPECT_EQ(gpu.duration, 300.0);
}

TEST_F(SettingsStoreTest, TheRemoteServerAndAFileKeptTokenStayWithTheirOwner) {
    EXPECT_TRUE(m_store.remoteServerURL().isEmpty());
    // Setting the URL creates the settings file. The chmod after it makes the file world-readable,
    // so the later 0600 must come from storing the token.
    m_store.setRemoteServerURL(QStringLiteral("http://prometheus.lan:9090"));
    EXPECT_EQ(m_store.remoteServerURL(), "http://prometheus.lan:9090");
    ::chmod(QFile::encodeName(m_defaults.filePath()).constData(), 0644);

    // Without a secret service the token goes to the settings file, owner only, and the
    // file stays so when later settings replace it.
    RemoteServerToken& token = m_store.remoteServerToken();
    bool loaded = false;
    token.load(false, [&] { loaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 1000));
    EXPECT_EQ(token.storage(), RemoteServerToken::Storage::SettingsFile);
    std::optional<bool> kept;
    token.setToken(QStringLiteral("s3cret"), [&](bool stored) { kept = stored; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 1000));
    EXPECT_TRUE(*kept);
    const auto mode = [&] { return modeOf(m_defaults.filePath()); };
    // Storing the token narrows the file to owner-only, and the refresh-interval write afterwards
    // keeps that mode.
    EXPECT_EQ(mode(), 0600);
    EXPECT_EQ(onDisk().value(QStringLiteral("remote.token")).toString(), "s3cret");
    m_store.setRefreshInterval(2.0);
    EXPECT_EQ(mode(), 0600);
    EXPECT_EQ(SettingsStore(m_defaults).remoteServerToken().token(), "s3cret")
        << "read back at the next start";

    kept.reset();
    // Clearing the token removes its key from the file instead of writing an empty string.
    token.setToken(QString(), [&](bool stored) { kept = stored; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 1000));
    EXPECT_FALSE(onDisk().contains(QStringLiteral("remote.token")));
}

TEST(SettingsStoreTokenTest, ATokenInANewSettingsFileIsKeptToItsOwner) {
    UserDefaults defaults(kDomain, test::makeTempFolder());
    SettingsStore store(defaults);
    ::umask(022);
    std::optional<bool> kept;
    store.remoteServerToken().setToken(QStringLiteral("t"), [&](bool stored) { kept = stored; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 1000));
    EXPECT_EQ(modeOf(defaults.filePath()), 0600);
}
