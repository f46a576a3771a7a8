// The remote server's token in a real secret service: gnome-keyring-daemon on the test's
// own session bus, with a fresh login keyring unlocked by the test.

#include "Settings/RemoteServerToken.h"
#include "Settings/SettingsKeys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>
#include <optional>

using namespace velto;

namespace {

const QString kDaemon = QStringLiteral("/usr/bin/gnome-keyring-daemon");

// Loads the token through a fresh RemoteServerToken over @p defaults, as the next start would, and
// waits up to 20 seconds for the load callback. When @p storage is given, it receives the storage
// the token reports after loading.
QString loaded(platform::UserDefaults& defaults, RemoteServerToken::Storage* storage = nullptr) {
    RemoteServerToken token(defaults);
    bool done = false;
    token.load(true, [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20'000));
    if (storage)
        *storage = token.storage();
    return token.token();
}

TEST(RemoteTokenKeyringTest, TheTokenLivesInTheSecretServiceAndNotInTheSettingsFile) {
    // Skips rather than fails on machines without the daemon binary.
    if (!QFileInfo(kDaemon).isExecutable())
        GTEST_SKIP() << "gnome-keyring is not installed";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the test runs on a session bus of its own";
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fresh runtime folder keeps this daemon's runtime files apart from those of any other
    // keyring daemon.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), test::makeTempFolder());
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(kDaemon, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                           QStringLiteral("--unlock")});
    ASSERT_TRUE(daemon.waitForStarted(10'000));
    // The password goes in on standard input, and closing the write channel ends that input.
    daemon.write("test password"); // unlocks (and first makes) the login keyring
    daemon.closeWriteChannel();
    // The daemon is treated as ready only once the secrets name is registered on the session bus.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
        },
        10'000));

    platform::UserDefaults defaults(QStringLiteral("org.velto.keyring"), test::makeTempFolder());
    // Starting from SettingsFile means the assertion below proves that loading set the storage to
    // the secret service.
    RemoteServerToken::Storage storage = RemoteServerToken::Storage::SettingsFile;
    EXPECT_EQ(loaded(defaults, &storage), "");
    ASSERT_EQ(storage, RemoteServerToken::Storage::SecretService);

    RemoteServerToken token(defaults);
    bool done = false;
    token.load(true, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20'000));
    std::optional<bool> kept;
    token.setToken(QStringLiteral("kr-token"), [&](bool stored) { kept = stored; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 20'000));
    EXPECT_TRUE(*kept);
    EXPECT_EQ(token.storage(), RemoteServerToken::Storage::SecretService);
    EXPECT_FALSE(defaults.value(SettingsKeys::remoteServerToken()))
        << "nothing of it in the settings file";
    EXPECT_EQ(loaded(defaults), "") << "no server set: the secret service is not asked";
    // With a server URL stored, a fresh load asks the secret service and gets the token back.
    defaults.setValue(SettingsKeys::remoteServerURL(), QStringLiteral("http://p:9090"));
    EXPECT_EQ(loaded(defaults, &storage), "kr-token") << "read back as at the next start";
    EXPECT_EQ(storage, RemoteServerToken::Storage::SecretService);

    kept.reset();
    // An empty token clears the stored one, after which a fresh load reads nothing.
    token.setToken(QString(), [&](bool stored) { kept = stored; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 20'000));
    EXPECT_TRUE(*kept);
    EXPECT_EQ(loaded(defaults), "");
    // The daemon is stopped so that it does not outlive the test.
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace
