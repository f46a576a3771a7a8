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
#include <Session/DisplayReach.h>
#include <Support/TestCertificate.h>
#include <Support/TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The approval line a third-party bundle gets when it carries no signing identity. The dash is
// U+2014.
const QString kAutoApprovedAdHoc = QStringLiteral(
    "SMOKE_TEST_AUTO_APPROVED_THIRD_PARTY: unsigned (ad-hoc) \u2014 identity not verified");

/// The widget line for the built-in bundles that this build packaged, plus @p extra ids.
QString widgetLine(const QStringList& extra = {}) {
    // Bundle folder names mapped to the widget id each one contributes.
    static const QList<QPair<QString, QString>> builtIns{
        {QStringLiteral("BatteryGauge"), QStringLiteral("battery")},
        {QStringLiteral("CPUGauge"), QStringLiteral("cpu")},
        {QStringLiteral("DiskGauge"), QStringLiteral("disk")},
        {QStringLiteral("GPUGauge"), QStringLiteral("gpu")},
        {QStringLiteral("NetworkGauge"), QStringLiteral("network")},
        {QStringLiteral("RAMGauge"), QStringLiteral("ram")},
        {QStringLiteral("RemoteGauge"), QStringLiteral("remote")},
        {QStringLiteral("SensorsGauge"), QStringLiteral("sensors")}};
    // The executable sits in Contents/Linux, so the packaged plug-ins are in
    // Contents/Resources/Plugins next to it.
    const QString plugins = QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() +
                            QStringLiteral("/../Resources/Plugins/");
    // The extra ids are sorted along with the built-ins below.
    QStringList ids = extra;
    // The sensors gauge makes its widget only where a temperature sensor reads.
    const bool sensors = [] {
        // True if any hwmon chip has a temp*_input file that reads as non-empty.
        for (const QFileInfo& chip : QDir(QStringLiteral("/sys/class/hwmon"))
                                         .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo& input :
                 QDir(chip.absoluteFilePath()).entryInfoList({QStringLiteral("temp*_input")}))
                if (QFile file(input.absoluteFilePath());
                    file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty())
                    return true;
        return false;
    }();
    // The battery gauge makes its widget only on a computer with a battery of its own.
    const bool battery = [] {
        // A type of "Battery" counts unless scope says "Device", which marks the battery of an
        // attached device. A missing scope file counts as the computer's own.
        for (const QFileInfo& supply : QDir(QStringLiteral("/sys/class/power_supply"))
                                           .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFile type(supply.absoluteFilePath() + QStringLiteral("/type")),
                scope(supply.absoluteFilePath() + QStringLiteral("/scope"));
                type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "Battery" &&
                (!scope.open(QIODevice::ReadOnly) || scope.readAll().trimmed() != "Device"))
                return true;
        return false;
    }();
    // An id is expected only when its bundle was packaged and, for sensors and battery, the
    // hardware is present.
    for (const auto& [bundle, id] : builtIns)
        if (QFileInfo::exists(plugins + bundle + QStringLiteral(".bundle")) &&
            (id != QLatin1String("sensors") || sensors) &&
            (id != QLatin1String("battery") || battery))
            ids.append(id);
    // All ids here are lowercase ASCII, so QStringList's sort agrees with the code-point order
    // velto prints.
    ids.sort();
    return QStringLiteral("SMOKE_TEST_LOADED_WIDGET_IDS: ") + ids.join(QLatin1Char(','));
}

/// A copy of the packaged application with the executable and the kit but no plug-ins.
QString appWithoutPlugins(const QString& prefix) {
    // cp -a keeps modes and links. Contents/Resources is left out, so the copy has no built-in
    // plug-ins.
    const QString app = makeTempFolder(prefix) + QStringLiteral("/velto.app");
    const QString contents =
        QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() + QStringLiteral("/..");
    QDir().mkpath(app + QStringLiteral("/Contents"));
    for (const char* part : {"Linux", "Frameworks", "Info.json"})
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), contents + QLatin1Char('/') + QLatin1String(part),
                           app + QStringLiteral("/Contents/")});
    return app;
}

// exitCode stays -1 when the child never started, was killed at the time limit, or crashed.
// finished is false in the first two cases.
struct ChildRun {
    int exitCode = -1;
    bool finished = false;
    QStringList lines;
    QString errors;
    qint64 milliseconds = 0;
};

class StartupTest : public testing::Test {
protected:
    // The per-user plug-in folder inside the test sandbox; tests copy bundles here and check
    // whether it was created.
    QString userFolder() const { return sandboxRoot() + QStringLiteral("/data/velto/Plugins"); }
    // Where velto's settings files land inside the sandbox.
    QString configFolder() const { return sandboxRoot() + QStringLiteral("/config/velto"); }

    // Without any display variable, and without QT_QPA_PLATFORM forcing a platform, the child
    // finds no display on its own.
    static QProcessEnvironment headless() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    /// Runs velto until it exits or @p waitMs pass; a process still running then is killed.
    static ChildRun run(const QStringList& arguments, int waitMs = 20000,
                        const QString& executable = QStringLiteral(VELTO_APP_EXECUTABLE),
                        const QProcessEnvironment& environment = headless()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        // The clock starts before the launch, so milliseconds includes the start-up time.
        clock.start();
        process.start(executable, arguments);
        ChildRun result;
        // A child that never starts yields the default result, with finished false.
        if (!process.waitForStarted(10000))
            return result;
        result.finished = process.waitForFinished(waitMs);
        result.milliseconds = clock.elapsed();
        // A child still running at the limit is killed. Its output is still collected below, so
        // tests can check that it printed nothing.
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        } else {
            result.exitCode =
                process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        // Empty parts are skipped, so the final newline adds no empty line to compare.
        result.lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
};

} // namespace

TEST_F(StartupTest, SmokeTestListsTheBuiltInWidgetsAndExitsAfterTheGivenTime) {
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=1")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_THAT(result.lines, ElementsAre(widgetLine()));
    // Exiting after "1" second means at least 1000 ms passed since the launch.
    EXPECT_GE(result.milliseconds, 1000);
    EXPECT_TRUE(QDir(userFolder()).exists()) << "the user plug-in folder is created";
    EXPECT_FALSE(QFile::exists(configFolder() + QStringLiteral("/org.velto.velto.json")))
        << "the smoke test never touches the real settings";
}

// The network code of the download helper runs in a process of its own, and the metrics
// endpoint serves on bare sockets: once every built-in plug-in is loaded, QtNetwork (and
// the Kerberos and proxy libraries it brings) is nowhere in velto's memory.
TEST_F(StartupTest, QtNetworkIsNotLoadedIntoVelto) {
    // velto is given 3 s so that it is still alive when its memory map is read.
    QProcess process;
    process.setProcessEnvironment(headless());
    process.start(QStringLiteral(VELTO_APP_EXECUTABLE),
                  {QStringLiteral("--smoke-test-exit-after=3")});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // The loop stops at the widget line, after 20 s, or when velto exits, whichever comes first.
    while (!output.contains("SMOKE_TEST_LOADED_WIDGET_IDS") && clock.elapsed() < 20000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(500);
        output += process.readAllStandardOutput();
    }
    // The map must be read while the process is alive; after it exits the /proc entry is gone.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    const bool read = maps.open(QIODevice::ReadOnly);
    const QByteArray mapped = read ? maps.readAll() : QByteArray();
    process.waitForFinished(10000);
    ASSERT_TRUE(output.contains("SMOKE_TEST_LOADED_WIDGET_IDS"))
        << process.readAllStandardError().toStdString();
    ASSERT_TRUE(read);
    // Shows the map really is velto's Qt process, so an empty or foreign map cannot pass the next
    // check.
    EXPECT_TRUE(mapped.contains("libQt6Core")) << "the map is velto's own";
    EXPECT_FALSE(mapped.contains("libQt6Network"));
}

// Six user bundles: a duplicate of the built-in CPU gauge, a signed fixture, one with a flipped
// byte in its executable, one without its signature folder, one with a text API version, and one
// without its entry class.
TEST_F(StartupTest, ThirdPartyBundlesAreApprovedAutomaticallyAndFailuresReported) {
    copyBundle(QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() +
                   QStringLiteral("/../Resources/Plugins/CPUGauge.bundle"),
               userFolder(), QStringLiteral("CPUCopy.bundle"));
    copyBundle(fixtureBundle(QStringLiteral("Good")), userFolder(),
               QStringLiteral("Signed.bundle"));
    // The certificate's name is the identity the approval line reports.
    const TestCertificate certificate = makeTestCertificate(
        makeTempFolder(QStringLiteral("cert")), QStringLiteral("Jane Plugin Developer"));
    ASSERT_EQ(
        runCodesign({QStringLiteral("sign"), QStringLiteral("--identity"),
                     certificate.certificatePath, QStringLiteral("--key"),
                     certificate.privateKeyPath, userFolder() + QStringLiteral("/Signed.bundle")}),
        0);
    // copyBundle returns the copied bundle's path, so the byte is flipped in the copy.
    ASSERT_TRUE(flipByte(executableOf(copyBundle(
        fixtureBundle(QStringLiteral("Good")), userFolder(), QStringLiteral("Tampered.bundle")))));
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
    // Approval lines come first, then the widget line. The diagnostics follow in bundle-name
    // order.
    EXPECT_THAT(
        result.lines,
        ElementsAre(
            kAutoApprovedAdHoc, kAutoApprovedAdHoc,
            "SMOKE_TEST_AUTO_APPROVED_THIRD_PARTY: Jane Plugin Developer",
            widgetLine({QStringLiteral("fixture")}),
            "SMOKE_TEST_DIAGNOSTIC: Skipped CPUCopy.bundle: widget id \"cpu\" is already used by "
            "another widget",
            "SMOKE_TEST_DIAGNOSTIC: Skipped NoClass.bundle: failed to load or find PluginEntry",
            "SMOKE_TEST_DIAGNOSTIC: Skipped NoSeal.bundle: invalid or missing signature",
            "SMOKE_TEST_DIAGNOSTIC: Skipped Tampered.bundle: invalid or missing signature",
            "SMOKE_TEST_DIAGNOSTIC: Skipped TextVersion.bundle: incompatible or unreadable plugin "
            "API version"));
}

// The same bundle is asked for consent on both runs, so the second run did not inherit the first's
// approval.
TEST_F(StartupTest, EveryRunStartsFromFreshSmokeTestSettings) {
    copyBundle(fixtureBundle(QStringLiteral("Good")), userFolder(), QStringLiteral("Third.bundle"));
    for (int i = 0; i < 2; ++i) {
        const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")});
        ASSERT_TRUE(result.finished);
        EXPECT_THAT(result.lines,
                    ElementsAre(kAutoApprovedAdHoc, widgetLine({QStringLiteral("fixture")})))
            << "run " << i;
    }
    // Only one consent flag, for Third.bundle, is left in the smoke-test settings.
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

    // With no exit scheduled the child is killed after 2.5 s.
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=abc")}, 2500);
    EXPECT_FALSE(result.finished) << "no exit was scheduled";
    EXPECT_TRUE(result.lines.isEmpty());
    QFile suite(stale.fileName());
    // A missing file also counts as wiped.
    const QJsonObject settings = suite.open(QIODevice::ReadOnly)
                                     ? QJsonDocument::fromJson(suite.readAll()).object()
                                     : QJsonObject();
    EXPECT_FALSE(settings.contains(QStringLiteral("stale")))
        << "the smoke-test suite is wiped at start";
}

// Without the leading "--" the last argument is not the option, so no smoke-test mode starts.
// "-platform offscreen" gives Qt a platform, so velto keeps running until it is killed after 2 s.
TEST_F(StartupTest, WithoutTheOptionNothingIsPrinted) {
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

    // Info.json lies in Contents, one level above the executable's folder.
    QFile info(QFileInfo(QStringLiteral(VELTO_APP_EXECUTABLE)).absolutePath() +
               QStringLiteral("/../Info.json"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QJsonObject dictionary = QJsonDocument::fromJson(info.readAll()).object();
    // --version answers before the smoke-test option can take effect, so the run ends without
    // waiting 5 s.
    const ChildRun version =
        run({QStringLiteral("--version"), QStringLiteral("--smoke-test-exit-after=5")}, 10000);
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(
        version.lines,
        ElementsAre(
            QStringLiteral("velto %1 (build %2)")
                .arg(dictionary.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                     dictionary.value(QStringLiteral("CFBundleVersion")).toString())));

    // Neither folder exists, which shows the app proper never started.
    EXPECT_FALSE(QFileInfo::exists(userFolder())) << "the plug-ins were never loaded";
    EXPECT_FALSE(QFileInfo::exists(configFolder())) << "no settings were opened";
}

TEST_F(StartupTest, AnUnknownOptionIsNamedOnStandardErrorWithStatusTwo) {
    // The valid option comes first, yet the bare "--smoke-test-exit-after" is named. Only the
    // first unknown option is reported; "-x" is not.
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
    // A negative delay still prints the widget line, then exits at once.
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=-5")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.lines, ElementsAre(widgetLine()));
}

TEST_F(StartupTest, ZeroWidgetsAreReportedOnStandardError) {
    // An application bundle with the executable and the kit but no plug-ins.
    const QString app = appWithoutPlugins(QStringLiteral("bare"));
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")}, 20000,
                                app + QStringLiteral("/Contents/Linux/velto"));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.lines, ElementsAre("SMOKE_TEST_LOADED_WIDGET_IDS: "));
    // The message starts with this text and goes on after the dash.
    EXPECT_THAT(result.errors.toStdString(), HasSubstr("velto: loaded zero widgets \u2014 "));
}

// Qt ends a start on a display that does not answer with an abort and advice
// to reinstall; velto says what is wrong in one line and exits with status 1.
TEST_F(StartupTest, ADisplayThatDoesNotAnswerIsOneLineAndExitStatusOne) {
    // A number far above where xvfb-run -a and the other tests start counting, with
    // neither a socket nor a lock file, so no server starting beside the test takes it.
    QString silent;
    // Takes the first display number in 731 to 799 with no socket, no lock file, and no X server
    // answering.
    for (int number = 731; number < 800 && silent.isEmpty(); ++number) {
        const QString name = QStringLiteral(":%1").arg(number);
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) &&
            !velto::platform::DisplayReach::x11Answers(name))
            silent = name;
    }
    if (silent.isEmpty())
        GTEST_SKIP() << "every display from :731 to :799 is taken here";
    const QString displayNamed = QStringLiteral("DISPLAY=") + silent;
    const QString waylandNamed = QStringLiteral("WAYLAND_DISPLAY=velto-bogus-wayland");
    // named is the "VARIABLE=value" text the error line must contain. When both variables are set,
    // the Wayland one is named.
    struct Case {
        QString display;
        const char* wayland;
        QString named;
    };
    for (const Case& given :
         {Case{silent, nullptr, displayNamed}, Case{QString(), "velto-bogus-wayland", waylandNamed},
          Case{silent, "velto-bogus-wayland", waylandNamed}}) {
        // Each case starts from the headless environment, so only the case's own variables are
        // set.
        QProcessEnvironment environment = headless();
        if (!given.display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), given.display);
        if (given.wayland)
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                               QString::fromLatin1(given.wayland));
        const ChildRun result = run({}, 20000, QStringLiteral(VELTO_APP_EXECUTABLE), environment);
        // Labels every failure below with the case being run.
        SCOPED_TRACE(given.named.toStdString());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.lines.isEmpty());
        const QStringList errors = result.errors.split(u'\n', Qt::SkipEmptyParts);
        // The error is exactly one line, and nothing goes to standard output.
        ASSERT_EQ(errors.size(), 1) << result.errors.toStdString();
        EXPECT_TRUE(errors.front().startsWith(QStringLiteral("velto: cannot reach")))
            << result.errors.toStdString();
        EXPECT_TRUE(errors.front().contains(given.named)) << result.errors.toStdString();
    }
}

// Without a session bus the hand-over goes through the private socket folder;
// one that is open to others is not used, velto says so once and runs on.
TEST_F(StartupTest, AnOpenSocketFolderIsOneLineAndVeltoRunsOnWithoutHandOver) {
    const QString runtime = makeTempFolder(QStringLiteral("run"));
    const QString folder = runtime + QStringLiteral("/velto");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Owner rwx and others r-x with nothing for the group gives 0705, the mode the expected
    // message quotes.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    // The lookup that would reach beyond this machine stays off.
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    QFile settings(configFolder() + QStringLiteral("/org.velto.velto.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"publicIPLookupEnabled": false})");
    settings.close();

    QProcessEnvironment environment = headless();
    // Without a session bus address, velto falls back to the socket in XDG_RUNTIME_DIR/velto.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // A velto that runs on is killed after 3 s.
    const ChildRun result = run({}, 3000, QStringLiteral(VELTO_APP_EXECUTABLE), environment);
    EXPECT_FALSE(result.finished) << "velto runs on: " << result.errors.toStdString();
    const QStringList errors = result.errors.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), 1) << result.errors.toStdString();
    EXPECT_EQ(errors.front(), QStringLiteral("velto: no hand-over between launches: %1 is not "
                                             "used: its mode is 0705, not 0700")
                                  .arg(folder));
    // velto refused the folder without creating a socket or any other file in it.
    EXPECT_TRUE(QDir(folder).isEmpty()) << "nothing was made in it";
}

namespace {

// Faulty fixtures live under the build's fixture folder, one bundle per entry name.
QString faultyBundle(const QString& entry) {
    return QStringLiteral(VELTO_FIXTURE_DIR "/faulty/") + entry + QStringLiteral(".bundle");
}

} // namespace

TEST_F(StartupTest, FaultyPlugInsAreReportedAndTheRestRuns) {
    for (const char* entry :
         {"MakeWidgetsInt", "StartStd", "MenuBarViewStd", "PublicIPInt", "NewlineID", "BuiltInID"})
        copyBundle(faultyBundle(QLatin1String(entry)), userFolder(),
                   QLatin1String(entry) + QStringLiteral(".bundle"));

    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList approvals = result.lines.filter(QStringLiteral("SMOKE_TEST_AUTO_APPROVED"));
    // All six faulty bundles are third-party, and each gets an approval line before any is loaded.
    EXPECT_EQ(approvals.size(), 6);
    // The built-in "cpu" comes first; a third-party widget of that id is refused.
    const bool cpuBuiltIn = widgetLine().contains(QLatin1String("cpu"));
    // Widgets from faulty bundles that still load.
    QStringList extra{QStringLiteral("ip-int-ok"), QStringLiteral("menu-std-ok"),
                      QStringLiteral("start-std-ok")};
    QStringList expected;
    // When the built-in CPU gauge is packaged it takes "cpu", and BuiltInID is refused. Otherwise
    // BuiltInID's widget loads under that id.
    if (cpuBuiltIn)
        expected.append(QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped BuiltInID.bundle: widget id "
                                       "\"cpu\" is already used by another widget"));
    else
        extra.append(QStringLiteral("cpu"));
    expected.prepend(widgetLine(extra));
    // The diagnostics follow the widget line in bundle-name order.
    expected << QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped MakeWidgetsInt.bundle: the plug-in "
                               "failed while starting")
             << QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped MenuBarViewStd.bundle: widget "
                               "menu-std failed while making its menu bar view")
             << QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped NewlineID.bundle: widget id "
                               "\"evil\\u{000a}SMOKE_TEST_LOADED_WIDGET_IDS: forged\" is not 1 to "
                               "64 characters of a-z, 0-9, '.', '_' or '-'")
             << QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped PublicIPInt.bundle: widget ip-int "
                               "failed while switching its public IP lookup")
             << QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped StartStd.bundle: widget start-std "
                               "failed while starting");
    // Approval lines come first, so everything after them must match exactly.
    EXPECT_EQ(result.lines.mid(approvals.size()), expected);
}

TEST_F(StartupTest, APlugInThatCrashedVeltoIsSkippedAtTheNextStart) {
    copyBundle(faultyBundle(QStringLiteral("MenuBarViewCrash")), userFolder(),
               QStringLiteral("Crasher.bundle"));
    const ChildRun crashed = run({QStringLiteral("--smoke-test-exit-after=0")});
    ASSERT_TRUE(crashed.finished);
    // The crashing plug-in brings this run down, which marks it for the next start.
    EXPECT_NE(crashed.exitCode, 0) << "the plug-in takes this run down";

    const ChildRun next = run({QStringLiteral("--smoke-test-exit-after=0")});
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
    // No approval line appears for the quarantined bundle.
    EXPECT_THAT(next.lines,
                ElementsAre(widgetLine(), "SMOKE_TEST_DIAGNOSTIC: Skipped Crasher.bundle: it "
                                          "stopped velto the last time it ran"))
        << "no consent is asked for a quarantined bundle, and the built-ins load";
}

TEST_F(StartupTest, ABuiltInPlugInIsNeverQuarantined) {
    // An application bundle whose built-in folder holds the crashing plug-in.
    const QString app = appWithoutPlugins(QStringLiteral("crashing"));
    copyBundle(faultyBundle(QStringLiteral("MenuBarViewCrash")),
               app + QStringLiteral("/Contents/Resources/Plugins"),
               QStringLiteral("Crasher.bundle"));
    // Both runs crash: a built-in plug-in is never skipped, even after it stopped velto.
    for (int i = 0; i < 2; ++i) {
        const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")}, 20000,
                                    app + QStringLiteral("/Contents/Linux/velto"));
        ASSERT_TRUE(result.finished);
        EXPECT_NE(result.exitCode, 0) << "run " << i;
    }
}

TEST_F(StartupTest, AnOversizedBundleIsRefusedWithoutHoldingUpTheStart) {
    const QString bundle = copyBundle(fixtureBundle(QStringLiteral("Good")), userFolder(),
                                      QStringLiteral("Huge.bundle"));
    QFile huge(bundle + QStringLiteral("/Contents/huge.bin"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 8 × 1024 × 1024 × 1024 = 8589934592 bytes. The LL keeps the product from overflowing int,
    // and resize extends the file without writing data.
    ASSERT_TRUE(huge.resize(8LL * 1024 * 1024 * 1024)) << "an 8 GiB sparse file";
    huge.close();

    // The default 20 s limit also checks that the oversized bundle did not hold up the start.
    const ChildRun result = run({QStringLiteral("--smoke-test-exit-after=0")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_THAT(
        result.lines,
        ElementsAre(widgetLine(),
                    "SMOKE_TEST_DIAGNOSTIC: Skipped Huge.bundle: invalid or missing signature"));
}
