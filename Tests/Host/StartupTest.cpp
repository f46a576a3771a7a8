// velto's start-up as a real child process: the packaged application from the
// build folder, with the test's own HOME and XDG folders and no display.

#include "BundleFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <Support/TestCertificate.h>
#include <Support/TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Printed once for each third-party bundle approved without a signing identity.
const QString kAutoApprovedAdHoc = QStringLiteral(
    "SMOKE_TEST_AUTO_APPROVED_THIRD_PARTY: unsigned (ad-hoc) \u2014 identity not verified");

/// The widget line for the built-in bundles that this build packaged, plus @p extra ids.
QString widgetLine(const QStringList& extra = {}) {
    // Built-in bundle names paired with the widget ids they give.
    static const QList<QPair<QString, QString>> builtIns{
        {QStringLiteral("CPUGauge"), QStringLiteral("cpu")},
        {QStringLiteral("GPUGauge"), QStringLiteral("gpu")},
        {QStringLiteral("NetworkGauge"), QStringLiteral("network")},
        {QStringLiteral("RAMGauge"), QStringLiteral("ram")}};
    // Built-in plug-ins sit in Resources/Plugins next to the executable's folder, so the expected
    // ids follow what this build actually packaged.
    const QString plugins = QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() +
                            QStringLiteral("/../Resources/Plugins/");
    QStringList ids = extra;
    for (const auto& [bundle, id] : builtIns)
        if (QFileInfo::exists(plugins + bundle + QStringLiteral(".bundle")))
            ids.append(id);
    // The printed ids are sorted, so the expected line is sorted too; extra ids that repeat a
    // built-in id stay in the line twice.
    ids.sort();
    return QStringLiteral("SMOKE_TEST_LOADED_WIDGET_IDS: ") + ids.join(QLatin1Char(','));
}

// Starts with exitCode -1 and finished false, the values kept when the process never starts, times
// out or crashes.
struct ChildRun {
    int exitCode = -1;
    bool finished = false;
    QStringList lines;
    QString errors;
    qint64 milliseconds = 0;
};

class StartupTest : public testing::Test {
protected:
    QString userFolder() const { return sandboxRoot() + QStringLiteral("/data/velto/Plugins"); }
    QString configFolder() const { return sandboxRoot() + QStringLiteral("/config/velto"); }

    // Removes every variable that would point Qt at a display, so the child runs as if no display
    // were attached.
    static QProcessEnvironment headless() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    /// Runs velto until it exits or @p waitMs pass; a process still running then is killed.
    static ChildRun run(const QStringList& arguments, int waitMs = 20000,
                        const QString& executable = QStringLiteral(VELTO_APP_EXECUTABLE)) {
        QProcess process;
        process.setProcessEnvironment(headless());
        QElapsedTimer clock;
        clock.start();
        process.start(executable, arguments);
        ChildRun result;
        // A process that fails to start comes back as the default ChildRun, not finished.
        if (!process.waitForStarted(10000))
            return result;
        result.finished = process.waitForFinished(waitMs);
        result.milliseconds = clock.elapsed();
        // A timed-out child is killed, its exit code stays -1, and what it printed up to then is
        // still read below.
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        } else {
            result.exitCode =
                process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
        // Empty lines are dropped, so a run that printed nothing gives an empty list.
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        result.lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
};

} // namespace

TEST_F(StartupTest, SmokeTestListsTheBuiltInWidgetsAndExitsAfterTheGivenTime) {
    // An exit after one second must take at least 1000 ms and print only the widget line.
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=1")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_THAT(result.lines, ElementsAre(widgetLine()));
    EXPECT_GE(result.milliseconds, 1000);
    // Start-up creates the user plug-in folder in the sandbox but writes no file for the normal
    // settings suite.
    EXPECT_TRUE(QDir(userFolder()).exists()) << "the user plug-in folder is created";
    EXPECT_FALSE(QFile::exists(configFolder() + QStringLiteral("/org.velto.velto.json")))
        << "the smoke test never touches the real settings";
}

TEST_F(StartupTest, ThirdPartyBundlesAreApprovedAutomaticallyAndFailuresReported) {
    // A copy of the built-in CPU bundle loads as a third-party bundle and adds a second cpu id.
    copyBundle(QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() +
                   QStringLiteral("/../Resources/Plugins/CPUGauge.bundle"),
               userFolder(), QStringLiteral("CPUCopy.bundle"));
    copyBundle(fixtureBundle(QStringLiteral("Good")), userFolder(),
               QStringLiteral("Signed.bundle"));
    const TestCertificate certificate = makeTestCertificate(
        makeTempFolder(QStringLiteral("cert")), QStringLiteral("Jane Plugin Developer"));
    ASSERT_EQ(
        runCodesign({QStringLiteral("sign"), QStringLiteral("--identity"),
                     certificate.certificatePath, QStringLiteral("--key"),
                     certificate.privateKeyPath, userFolder() + QStringLiteral("/Signed.bundle")}),
        0);
    // flipByte changes the copied executable, so its signature no longer matches.
    ASSERT_TRUE(flipByte(executableOf(copyBundle(
        fixtureBundle(QStringLiteral("Good")), userFolder(), QStringLiteral("Tampered.bundle")))));
    // Removing the signature folder leaves a bundle with no seal at all.
    QDir(copyBundle(fixtureBundle(QStringLiteral("Good")), userFolder(),
                    QStringLiteral("NoSeal.bundle")) +
         QStringLiteral("/Contents/_CodeSignature"))
        .removeRecursively();
    copyBundle(fixtureBundle(QStringLiteral("APIVersionText")), userFolder(),
               QStringLiteral("TextVersion.bundle"));
    copyBundle(fixtureBundle(QStringLiteral("MissingClass")), userFolder(),
               QStringLiteral("NoClass.bundle"));

    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The order is fixed: approvals first, then the widget line, then one diagnostic per skipped
    // bundle, here in bundle-name order.
    EXPECT_THAT(
        result.lines,
        ElementsAre(
            kAutoApprovedAdHoc, kAutoApprovedAdHoc,
            "SMOKE_TEST_AUTO_APPROVED_THIRD_PARTY: Jane Plugin Developer",
            widgetLine({QStringLiteral("cpu"), QStringLiteral("fixture")}),
            "SMOKE_TEST_DIAGNOSTIC: Skipped NoClass.bundle: failed to load or find PluginEntry",
            "SMOKE_TEST_DIAGNOSTIC: Skipped NoSeal.bundle: invalid or missing signature",
            "SMOKE_TEST_DIAGNOSTIC: Skipped Tampered.bundle: invalid or missing signature",
            "SMOKE_TEST_DIAGNOSTIC: Skipped TextVersion.bundle: incompatible or unreadable plugin "
            "API version"));
}

TEST_F(StartupTest, EveryRunStartsFromFreshSmokeTestSettings) {
    copyBundle(fixtureBundle(QStringLiteral("Good")), userFolder(), QStringLiteral("Third.bundle"));
    // Both runs print the approval again, so consent from the first run is not kept for the
    // second.
    for (int i = 0; i < 2; ++i) {
        const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")});
        ASSERT_TRUE(result.finished);
        EXPECT_THAT(result.lines,
                    ElementsAre(kAutoApprovedAdHoc, widgetLine({QStringLiteral("fixture")})))
            << "run " << i;
    }
    // After two runs the smoke-test suite holds exactly one consent key, the one from the last
    // run.
    QFile suite(configFolder() + QStringLiteral("/org.velto.velto.smoke-test.json"));
    ASSERT_TRUE(suite.open(QIODevice::ReadOnly));
    const QStringList keys = QJsonDocument::fromJson(suite.readAll()).object().keys();
    EXPECT_EQ(keys.filter(QStringLiteral("thirdPartyPluginWarned.")).size(), 1)
        << "only this run's consent flag";
}

TEST_F(StartupTest, ANonNumericValueKeepsSmokeTestModeButPrintsNothingAndStaysUp) {
    QDir().mkpath(configFolder());
    QFile stale(configFolder() + QStringLiteral("/org.velto.velto.smoke-test.json"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(R"({"stale": true})");
    stale.close();

    // A stale suite is written first; a value that is not a number schedules no exit, so the child
    // is still running after 2.5 s and is killed.
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=abc")}, 2500);
    EXPECT_FALSE(result.finished) << "no exit was scheduled";
    EXPECT_TRUE(result.lines.isEmpty());
    QFile suite(stale.fileName());
    const QJsonObject settings = suite.open(QIODevice::ReadOnly)
                                     ? QJsonDocument::fromJson(suite.readAll()).object()
                                     : QJsonObject();
    // The stale key is gone because the smoke-test suite is cleared at start, even when no exit is
    // scheduled.
    EXPECT_FALSE(settings.contains(QStringLiteral("stale")))
        << "the smoke-test suite is wiped at start";
}

TEST_F(StartupTest, WithoutTheOptionNothingIsPrinted) {
    // Without its leading dashes the text is not the option, so nothing is printed and no exit
    // comes; the offscreen platform lets the child run without a display.
    const ChildRun result = run({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                 QStringLiteral("smoke-test-exit-after=1")},
                                2000);
    EXPECT_FALSE(result.finished);
    EXPECT_TRUE(result.lines.isEmpty());
}

TEST_F(StartupTest, HelpAndVersionAnswerWithoutStartingTheApp) {
    const ChildRun help = run({QStringLiteral("--help")}, 10000);
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.lines.value(0).toStdString(), HasSubstr("Usage: velto"));
    EXPECT_THAT(help.lines.join(QLatin1Char('\n')).toStdString(),
                HasSubstr("--smoke-test-exit-after=SECONDS"));
    EXPECT_TRUE(help.errors.isEmpty()) << help.errors.toStdString();

    QFile info(QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() +
               QStringLiteral("/../Info.json"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QJsonObject dictionary = QJsonDocument::fromJson(info.readAll()).object();
    // The smoke-test option is given too, yet the version is printed alone and the child exits
    // with status 0.
    const ChildRun version =
        run({QStringLiteral("--version"), QStringLiteral("--smoke-test-exit-after=5")}, 10000);
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0);
    // The expected line is built from the two version entries of Info.json next to the
    // executable's folder.
    EXPECT_THAT(
        version.lines,
        ElementsAre(
            QStringLiteral("velto %1 (build %2)")
                .arg(dictionary.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                     dictionary.value(QStringLiteral("CFBundleVersion")).toString())));

    // Neither answer creates the plug-in folder or the settings folder.
    EXPECT_FALSE(QFileInfo::exists(userFolder())) << "the plug-ins were never loaded";
    EXPECT_FALSE(QFileInfo::exists(configFolder())) << "no settings were opened";
}

TEST_F(StartupTest, AnUnknownOptionIsNamedOnStandardErrorWithStatusTwo) {
    // The bare option after a valid one is named as unknown, and the later -x is not reported.
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0"),
                                 QStringLiteral("--smoke-test-exit-after"), QStringLiteral("-x")},
                                10000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.lines.isEmpty()) << "no smoke-test lines: the app never started";
    EXPECT_EQ(result.errors, QStringLiteral("velto: unknown option '--smoke-test-exit-after'; "
                                            "velto --help lists the options\n"));
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(StartupTest, ANegativeValueExitsAtOnce) {
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=-5")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.lines, ElementsAre(widgetLine()));
}

TEST_F(StartupTest, ZeroWidgetsAreReportedOnStandardError) {
    // An application bundle with the executable and the kit but no plug-ins.
    const QString app = makeTempFolder(QStringLiteral("bare")) + QStringLiteral("/velto.app");
    const QString contents =
        QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() + QStringLiteral("/..");
    QDir().mkpath(app + QStringLiteral("/Contents"));
    // Copies only the executable folder, the frameworks and Info.json into a new bundle, so no
    // plug-ins come with it.
    for (const char* part : {"Linux", "Frameworks", "Info.json"})
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), contents + QLatin1Char('/') + QLatin1String(part),
                           app + QStringLiteral("/Contents/")});
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")}, 20000,
                                app + QStringLiteral("/Contents/Linux/velto"));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    // With no widgets the id list after the colon is empty, the exit status is still 0, and a
    // warning goes to standard error.
    EXPECT_THAT(result.lines, ElementsAre("SMOKE_TEST_LOADED_WIDGET_IDS: "));
    EXPECT_THAT(result.errors.toStdString(), HasSubstr("velto: loaded zero widgets \u2014 "));
}
