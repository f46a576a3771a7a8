// velto --readings as a script runs it: the packaged application as a child process on the
// test's own session bus, asked by a second launch of the same executable.

#include "HeadlessEnvironment.h"
#include "Readings/ReadingsService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <Support/TestEnvironment.h>
#include <csignal>
#include <gtest/gtest.h>

using namespace velto;

namespace {

using velto::test::headlessEnvironment;

// Asks the bus daemon whether any connection owns the readings service name right now. The tests
// use it as a precondition that no velto is up, and as the signal that a launched velto has
// registered.
bool nameOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        ReadingsBus::kServiceName);
}

/// True once @p done holds, within @p milliseconds.
template <typename Condition> bool waitUntil(Condition done, int milliseconds) {
    // Polls rather than blocks. Each pass handles up to 50 ms of queued events, so D-Bus replies
    // and QProcess output keep arriving. The condition is checked before the clock, so one that
    // already holds returns true even with a limit of 0.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Failures are recorded with the offending line, but an array is still returned, empty when the
// text was no array. Callers go on and report their own checks too.
QJsonArray parseLine(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_TRUE(document.isArray()) << line.toStdString();
    return document.array();
}

// Each test owns at most one long-running velto in m_velto. TearDown stops it, so the next test
// starts with the readings name free on the bus.
class ReadingsCommandTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
    }

    // SIGTERM first so velto can release its bus name. If it is still running after 5 s it is sent
    // SIGKILL, and the second wait reaps it. A velto left behind would keep the name and break the
    // next test's nameOnBus() precondition.
    void TearDown() override {
        if (m_velto.state() != QProcess::NotRunning) {
            m_velto.terminate();
            if (!m_velto.waitForFinished(5000))
                m_velto.kill();
            m_velto.waitForFinished(5000);
        }
    }

    /// Starts the packaged velto with the lookup that reaches beyond this machine off.
    bool launchVelto(QJsonObject settingsObject = {}) {
        // The settings file is written into the sandbox before the launch, because velto reads it
        // at start.
        const QString config = test::sandboxRoot() + QStringLiteral("/config/velto");
        QDir().mkpath(config);
        QFile settings(config + QStringLiteral("/org.velto.velto.json"));
        // If the file cannot be written, velto is never started and the caller sees false.
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        // Set last, so it overrides any publicIPLookupEnabled the caller passed in. The caller's
        // object is unaffected because the parameter is a copy.
        settingsObject.insert(QStringLiteral("publicIPLookupEnabled"), false);
        settings.write(QJsonDocument(settingsObject).toJson());
        settings.close();
        m_velto.setProcessEnvironment(headlessEnvironment());
        m_velto.start(QStringLiteral(VELTO_APP_EXECUTABLE), {});
        // Only waits for the process to exist; registration on the bus is startVelto's job.
        return m_velto.waitForStarted(10000);
    }

    /// launchVelto(), then waits until the bus has readings of the CPU, whose gauge hands
    /// over its first after two samples.
    bool startVelto(const QJsonObject& settings = {}) {
        // Three stages, each gating the next: the process started, the name registered within 20
        // s, then repeated --readings client runs until one prints "cpu.total". Each poll is a
        // whole client run of up to 15 s, so the 10 s limit is only checked between runs.
        return launchVelto(settings) && waitUntil(nameOnBus, 20000) &&
               waitUntil([] { return runOnce().output.contains("\"cpu.total\""); }, 10000);
    }

    // An exitCode of -1 means the client timed out or did not exit normally; output and errors
    // stay empty on a timeout.
    struct Run {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };

    // Blocks until the client ends. A client that hangs past 15 s is killed and yields the default
    // Run, so a polling caller simply tries again.
    static Run runOnce() {
        QProcess client;
        client.setProcessEnvironment(headlessEnvironment());
        client.start(QStringLiteral(VELTO_APP_EXECUTABLE), {QStringLiteral("--readings")});
        Run run;
        if (!client.waitForFinished(15000)) {
            client.kill();
            client.waitForFinished();
            return run;
        }
        // A crash (CrashExit) is reported as -1, not as whatever exit code QProcess holds.
        run.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        run.output = client.readAllStandardOutput();
        run.errors = client.readAllStandardError();
        return run;
    }

    /// Starts velto --readings --follow in @p follow; true once its first line is there.
    static bool startFollower(QProcess& follow) {
        follow.setProcessEnvironment(headlessEnvironment());
        follow.start(QStringLiteral(VELTO_APP_EXECUTABLE),
                     {QStringLiteral("--readings"), QStringLiteral("--follow")});
        // canReadLine only turns true once a whole newline-terminated line is buffered, so a
        // half-written JSON line never counts.
        return follow.waitForStarted(10000) &&
               waitUntil([&] { return follow.canReadLine(); }, 15000);
    }

    /// True once velto wrote @p text on standard error, which is kept in m_errors.
    bool hasWrittenError(const QByteArray& text) {
        // readAllStandardError drains the buffer, so the text is kept cumulatively. That way a
        // line split across two reads is still found, and can later be counted in full.
        m_errors += m_velto.readAllStandardError();
        return m_errors.contains(text);
    }

    // The velto under test; it runs from launchVelto until TearDown.
    QProcess m_velto;
    // All of velto's standard error seen so far through hasWrittenError.
    QByteArray m_errors;
};

} // namespace

// Relies on the previous tests' TearDown having freed the name.
TEST_F(ReadingsCommandTest, WithNoRunningVeltoItSaysSoOnStandardErrorAndExitsOne) {
    ASSERT_FALSE(nameOnBus());
    const Run run = runOnce();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    // Exactly one newline: a single message line and nothing more.
    EXPECT_EQ(run.errors.count('\n'), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.startsWith("velto: no running velto")) << run.errors.toStdString();
    EXPECT_FALSE(nameOnBus()) << "the client never takes the name itself";
}

TEST_F(ReadingsCommandTest, ReadingsPrintsTheRunningInstancesReadingsOnceAsJson) {
    ASSERT_TRUE(startVelto()) << m_velto.readAllStandardError().toStdString();
    const Run run = runOnce();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The whole answer is one newline-terminated JSON array.
    EXPECT_EQ(run.output.count('\n'), 1);
    const QJsonArray readings = parseLine(run.output);
    QStringList keys;
    for (const QJsonValue& value : readings) {
        const QJsonObject reading = value.toObject();
        keys.append(reading.value(QStringLiteral("key")).toString());
        EXPECT_FALSE(reading.value(QStringLiteral("label")).toString().isEmpty());
        // A reading may carry null instead of a number.
        EXPECT_TRUE(reading.value(QStringLiteral("value")).isDouble() ||
                    reading.value(QStringLiteral("value")).isNull());
        EXPECT_FALSE(reading.value(QStringLiteral("unit")).toString().isEmpty());
        EXPECT_TRUE(QStringList({"normal", "warning", "critical"})
                        .contains(reading.value(QStringLiteral("level")).toString()));
    }
    EXPECT_TRUE(keys.contains(QStringLiteral("cpu.total"))) << keys.join(u' ').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("ram.used"))) << keys.join(u' ').toStdString();
    // The one-shot client left the running instance untouched.
    EXPECT_EQ(m_velto.state(), QProcess::Running) << "asking did not disturb velto";
}

TEST_F(ReadingsCommandTest, FollowPrintsALinePerChangeAndEndsCleanlyOnSigtermAndSigint) {
    ASSERT_TRUE(startVelto()) << m_velto.readAllStandardError().toStdString();
    // The same check runs for both signals, each with a fresh follower, while the one velto keeps
    // running.
    for (const int stopSignal : {SIGTERM, SIGINT}) {
        QProcess follow;
        ASSERT_TRUE(startFollower(follow));
        // The current readings at once, then one line after the gauges' next tick.
        EXPECT_FALSE(parseLine(follow.readLine()).isEmpty());
        // The second line only comes after the gauges tick again, so it takes longer than the
        // first, which is printed at once.
        ASSERT_TRUE(waitUntil([&] { return follow.canReadLine(); }, 5000)) << "a change was told";
        EXPECT_FALSE(parseLine(follow.readLine()).isEmpty());

        ::kill(static_cast<pid_t>(follow.processId()), stopSignal);
        ASSERT_TRUE(follow.waitForFinished(5000)) << stopSignal;
        // NormalExit with code 0 shows that the follower caught the signal and exited itself
        // rather than being killed by it.
        EXPECT_EQ(follow.exitStatus(), QProcess::NormalExit) << stopSignal;
        EXPECT_EQ(follow.exitCode(), 0) << follow.readAllStandardError().toStdString();
    }
}

TEST_F(ReadingsCommandTest, FollowEndsWithStatusOneWhenVeltoGoesAway) {
    ASSERT_TRUE(startVelto()) << m_velto.readAllStandardError().toStdString();
    QProcess follow;
    ASSERT_TRUE(startFollower(follow));
    // SIGKILL gives velto no chance to say goodbye; the follower still has to end on its own
    // within 10 s.
    m_velto.kill();
    m_velto.waitForFinished(5000);
    ASSERT_TRUE(follow.waitForFinished(10000)) << "a follower does not wait for nothing";
    // Status 1 distinguishes velto going away from a stop by signal, which exits 0.
    EXPECT_EQ(follow.exitCode(), 1);
    EXPECT_TRUE(follow.readAllStandardError().startsWith("velto: the running velto has ended"));
}

TEST_F(ReadingsCommandTest, ANameHeldByAnotherProcessIsOneLineAndVeltoRunsOn) {
    // A second, named connection of this test process takes the service name first, so velto's own
    // request for it is refused.
    QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                           QStringLiteral("readings-name-holder"));
    ASSERT_TRUE(holder.registerService(ReadingsBus::kServiceName));
    ASSERT_TRUE(launchVelto());
    const QByteArray line("velto: the readings are not offered on the session bus: "
                          "org.velto.Velto is held by another process\n");
    // Each poll drains velto's standard error into m_errors, which is also printed on failure.
    EXPECT_TRUE(waitUntil([&] { return hasWrittenError(line); }, 20000)) << m_errors.toStdString();
    // Counting the complete line checks that the message is written once, not once per retry.
    EXPECT_EQ(m_errors.count(line), 1);
    // A false from waitForFinished after 1.5 s means velto is still running despite lacking the
    // name.
    EXPECT_FALSE(m_velto.waitForFinished(1500)) << "velto runs on";
    // The name is released and the named connection dropped, so later tests in this binary find
    // the name free.
    holder.unregisterService(ReadingsBus::kServiceName);
    QDBusConnection::disconnectFromBus(QStringLiteral("readings-name-holder"));
}

// The level of each reading is the alert monitor's: memory held beyond a critical threshold
// of one byte for the shortest duration reads "critical", the CPU without a rule "normal".
TEST_F(ReadingsCommandTest, LevelsAreTheAlertRulesVerdicts) {
    // The rules are read from the settings file written before launch.
    ASSERT_TRUE(startVelto({{QStringLiteral("alerts.notify"), true},
                            {QStringLiteral("alert.ram.used.warning"), 0},
                            {QStringLiteral("alert.ram.used.critical"), 1},
                            {QStringLiteral("alert.ram.used.duration"), 1},
                            {QStringLiteral("alert.cpu.total.enabled"), false}}))
        << m_velto.readAllStandardError().toStdString();
    // Yields an empty string when no reading has the key.
    const auto levelOf = [](const QJsonArray& readings, const QString& key) {
        for (const QJsonValue& reading : readings)
            if (reading[QStringLiteral("key")].toString() == key)
                return reading[QStringLiteral("level")].toString();
        return QString();
    };
    QJsonArray readings;
    // The critical verdict needs the rule's duration to pass first, so the client is asked
    // repeatedly for up to 15 s. The last answer is kept in readings for the failure message.
    EXPECT_TRUE(waitUntil(
        [&] {
            readings = parseLine(runOnce().output);
            return levelOf(readings, QStringLiteral("ram.used")) == QLatin1String("critical");
        },
        15000))
        << QJsonDocument(readings).toJson().toStdString();
    // Read from the same answer that first showed memory as critical.
    EXPECT_EQ(levelOf(readings, QStringLiteral("cpu.total")), QStringLiteral("normal"));
}
