/*
 * Exercises the guard that lets only one velto claim a name, and makes every later launch hand its
 * request to the first. The SingleInstanceTest cases run once per channel, the session bus and a
 * local socket. Bus runs are skipped where the bus is not the preferred channel. One case starts
 * this same test binary again, filtered down to a disabled child test, so that the hand-over
 * crosses a process boundary. The last test covers ReopenDelegate: smoke-test launches never hand
 * over, and requests reach the settings callback only while its owner object lives.
 */
#include "App/ReopenDelegate.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <Session/SingleInstance.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velto;
using platform::SingleInstance;
using Channel = SingleInstance::Channel;
using Outcome = SingleInstance::Outcome;

namespace {

/// A bus and socket name that no other test or test binary uses.
QString uniqueName() {
    // The counter keeps names apart within one process, and the pid keeps them apart between test
    // binaries running side by side. For example, pid 4242 on its second call gives
    // "org.velto.test.p4242n2".
    static int counter = 0;
    // Each call points XDG_RUNTIME_DIR at a fresh temporary folder, so socket files from different
    // tests never meet.
    qputenv("XDG_RUNTIME_DIR", velto::test::makeTempFolder(QStringLiteral("run")).toUtf8());
    return QStringLiteral("org.velto.test.p%1n%2").arg(getpid()).arg(++counter);
}

// The parameter picks the channel. name is drawn anew for each test, and requests counts the
// hand-overs the running copy received.
class SingleInstanceTest : public testing::TestWithParam<Channel> {
protected:
    void SetUp() override {
        // A socket run needs no bus and is never skipped here.
        if (GetParam() == Channel::SessionBus &&
            SingleInstance::preferredChannel() != Channel::SessionBus)
            GTEST_SKIP() << "no session bus; run the tests under dbus-run-session";
    }
    QString name = uniqueName();
    int requests = 0;
};

// Gives the instantiated tests readable suffixes such as
// "Channels/SingleInstanceTest.X/SessionBus" instead of numeric indices.
std::string channelName(const testing::TestParamInfo<Channel>& channel) {
    return channel.param == Channel::SessionBus ? "SessionBus" : "LocalSocket";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Channels, SingleInstanceTest,
                         testing::Values(Channel::SessionBus, Channel::LocalSocket), channelName);

// A hand-over that arrives before any handler is installed must be kept, and delivered once a
// handler is set.
TEST_P(SingleInstanceTest, LaterLaunchesHandOverAndEarlyRequestsWaitForTheHandler) {
    SingleInstance first(name, GetParam());
    ASSERT_EQ(first.claimOrHandOver(), Outcome::Claimed);
    SingleInstance second(name, GetParam());
    EXPECT_EQ(second.claimOrHandOver(), Outcome::HandedOver);
    EXPECT_FALSE(second.isClaimed());

    // Gives the second launch's request time to reach the first copy while it still has no
    // handler.
    QTest::qWait(100);
    first.setOnRequest(&first, [this] { ++requests; });
    // The held request is delivered exactly once when the handler appears.
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests == 1; }, 2000));
    SingleInstance third(name, GetParam());
    EXPECT_EQ(third.claimOrHandOver(), Outcome::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests == 2; }, 2000));
    // An extra pause before the final check, so a duplicate delivery would have time to show up.
    QTest::qWait(100);
    EXPECT_EQ(requests, 2);
}

// The second launch of the test below, run in a process of its own.
TEST(SingleInstanceChild, DISABLED_ASecondLaunch) {
    // The parent test passes the name and channel through the environment; anything but "bus"
    // means the local socket.
    const bool bus = qEnvironmentVariable("VELTO_SINGLE_INSTANCE_CHANNEL") == QLatin1String("bus");
    SingleInstance launch(qEnvironmentVariable("VELTO_SINGLE_INSTANCE_NAME"),
                          bus ? Channel::SessionBus : Channel::LocalSocket);
    EXPECT_EQ(launch.claimOrHandOver(), Outcome::HandedOver);
}

// The running copy must keep its event loop turning while the child runs. That is why the wait
// below is qWaitFor and not a blocking QProcess wait.
TEST_P(SingleInstanceTest, ALaunchInAnotherProcessHandsOverToTheRunningOne) {
    SingleInstance running(name, GetParam());
    ASSERT_EQ(running.claimOrHandOver(), Outcome::Claimed);
    running.setOnRequest(&running, [this] { ++requests; });

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTO_SINGLE_INSTANCE_NAME"), name);
    environment.insert(QStringLiteral("VELTO_SINGLE_INSTANCE_CHANNEL"),
                       GetParam() == Channel::SessionBus ? QStringLiteral("bus")
                                                         : QStringLiteral("socket"));
    launch.setProcessEnvironment(environment);
    // The DISABLED_ prefix keeps the child test out of normal runs.
    // --gtest_also_run_disabled_tests together with the exact filter runs only it.
    launch.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=SingleInstanceChild.DISABLED_ASecondLaunch")});
    // The running copy answers from its event loop, which must keep turning.
    ASSERT_TRUE(
        QTest::qWaitFor([&launch] { return launch.state() == QProcess::NotRunning; }, 30000));
    // The child's exit status and its gtest summary are both checked.
    const QString output = QString::fromUtf8(launch.readAllStandardOutput());
    EXPECT_EQ(launch.exitCode(), 0) << output.toStdString();
    // Requiring "1 test." rules out a filter that matched nothing, which would also exit 0.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests == 1; }, 2000));
}

// An empty file at the socket path stands for a socket left by a copy that crashed. Claiming must
// replace it, and destroying the claimant must free the name again.
TEST(SingleInstanceSocket, ALeftoverSocketFileIsReplacedAndTheNameFreedOnExit) {
    const QString name = uniqueName();
    // socketPath returns a result holding either the path or an error text.
    const auto path = SingleInstance::socketPath(name);
    ASSERT_TRUE(path.ok()) << path.error().toStdString();
    QFile leftover(path.value());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    {
        // The inner scope destroys this instance before next claims, which is what frees the name.
        SingleInstance crashedBefore(name, Channel::LocalSocket);
        EXPECT_EQ(crashedBefore.claimOrHandOver(), Outcome::Claimed);
    }
    SingleInstance next(name, Channel::LocalSocket);
    EXPECT_EQ(next.claimOrHandOver(), Outcome::Claimed);
}

// Checks three things in turn: a smoke-test launch neither hands over nor takes the name, a launch
// beside a running copy opens the settings through the delegate, and this stops once the
// delegate's owner is destroyed.
TEST(ReopenDelegate, ASmokeTestNeverClaimsAndALaterLaunchOpensTheSettingsWhileTheirOwnerLives) {
    const QString name = uniqueName();
    const QStringList smoke{QStringLiteral("velto"), QStringLiteral("--smoke-test-exit-after=0")};
    EXPECT_FALSE(ReopenDelegate::handOverToRunningInstance(smoke, name));
    {
        // Only succeeds if the smoke run left the name free; leaving the scope releases it again.
        SingleInstance probe(name, SingleInstance::preferredChannel());
        ASSERT_EQ(probe.claimOrHandOver(), Outcome::Claimed) << "the smoke run took the name";
    }

    // With no copy running, a normal launch is not handed over either.
    EXPECT_FALSE(ReopenDelegate::handOverToRunningInstance({QStringLiteral("velto")}, name));
    auto owner = std::make_unique<QObject>();
    int opened = 0;
    // The callback is tied to owner, so its lifetime decides whether hand-overs still open the
    // settings.
    ReopenDelegate delegate(owner.get(), [&opened] { ++opened; });
    SingleInstance secondLaunch(name, SingleInstance::preferredChannel());
    EXPECT_EQ(secondLaunch.claimOrHandOver(), Outcome::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened == 1; }, 2000));
    EXPECT_FALSE(ReopenDelegate::handOverToRunningInstance(smoke, name))
        << "a smoke run beside a running copy is not handed over";

    // Destroying the owner cuts the callback off.
    owner.reset();
    SingleInstance thirdLaunch(name, SingleInstance::preferredChannel());
    EXPECT_EQ(thirdLaunch.claimOrHandOver(), Outcome::HandedOver);
    // Allows time for a request that would wrongly reach the callback after the owner is gone.
    QTest::qWait(200);
    EXPECT_EQ(opened, 1) << "the settings' owner is gone";
}
