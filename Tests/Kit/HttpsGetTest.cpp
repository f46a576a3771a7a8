// The download runner against stand-in helpers: small shell scripts that play
// a helper which hangs, fails, floods its output or is missing.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <Support/TestEnvironment.h>
#include <VeltoPluginKit/HttpsGet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

using namespace velto;
using namespace std::chrono_literals;

namespace {

// Writes a shell script into a fresh temporary folder and makes it executable by its owner only.
// The open is checked with EXPECT, so a failure is reported but the path is still returned.
QString writeHelper(const QString& name, const QByteArray& script) {
    const QString path = QDir(test::makeTempFolder()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Baseline request: a 1.5 second timeout and a 16-byte cap, which reach the helper as --timeout-ms
// 1500 and --max-bytes 16.
HttpsGet::Request requestFor(const QString& helper) {
    HttpsGet::Request request;
    request.url = QUrl(QStringLiteral("https://echo.example/ip?x=1"));
    request.timeout = 1500ms;
    request.maxBytes = 16;
    request.helperPath = helper;
    return request;
}

// constructing stays true until the HttpsGet constructor has returned, so duringConstruction tells
// whether the callback fired from inside it.
struct Outcome {
    bool constructing = true;
    bool done = false;
    bool duringConstruction = false;
    HttpsGet::Answer answer;
};

std::unique_ptr<HttpsGet> start(HttpsGet::Request request, Outcome& outcome) {
    // The callback captures outcome by reference, so outcome must outlive the HttpsGet unless the
    // download is destroyed first.
    auto get = std::make_unique<HttpsGet>(std::move(request), [&](HttpsGet::Answer answer) {
        outcome.done = true;
        outcome.duringConstruction = outcome.constructing;
        outcome.answer = std::move(answer);
    });
    outcome.constructing = false;
    return get;
}

// Runs one download to completion, waiting up to ten seconds in the event loop while the HttpsGet
// stays alive.
Outcome run(HttpsGet::Request request) {
    Outcome outcome;
    const auto get = start(std::move(request), outcome);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.done; }, 10'000));
    EXPECT_FALSE(outcome.duringConstruction) << "the completion always runs on a later turn";
    return outcome;
}

/// The pid the helper wrote; 0 until it has. The shell makes the file before it writes.
pid_t writtenPid(const QString& pidFile) {
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

/// Whether the helper that wrote @p pidFile has ended, once it was stopped; one stopped
/// before it wrote its pid has ended too.
bool processIsGone(const QString& pidFile) {
    const pid_t pid = writtenPid(pidFile);
    // kill with signal 0 only checks whether the pid exists, so a nonzero return means the process
    // is gone; the check is retried for up to five seconds.
    return pid <= 0 || QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 5000);
}

// Each script plays one helper behaviour. The failure is checked as a substring, so an empty
// expected text accepts any failure, including none.
TEST(HttpsGet, TheHelpersAnswerOrItsReasonIsHandedOnWithinTheCap) {
    struct Case {
        const char* name;
        QByteArray script;
        std::optional<QByteArray> body;
        const char* failure;
    };
    // The echoed arguments exceed 16 bytes and so fail the cap, while a body of exactly 16 bytes
    // passes. Only the first non-blank line of standard error becomes the reason; with no reason,
    // or a killed helper, a generic message naming the host is given.
    const QList<Case> cases{
        {"the arguments", "printf '%s ' \"$@\"\n", std::nullopt, "larger than 16 bytes"},
        {"a body at the cap", "printf 0123456789abcdef\n", QByteArray("0123456789abcdef"), ""},
        {"an empty body", "exit 0\n", QByteArray(), ""},
        {"a reason", "echo 'The server at echo.example answered 404.' >&2\necho more >&2\nexit 1\n",
         std::nullopt, "The server at echo.example answered 404."},
        {"a reason after a blank line", "printf '\\n  \\nlater\\n' >&2\nexit 1\n", std::nullopt,
         "later"},
        {"no reason", "exit 3\n", std::nullopt, "stopped before echo.example answered"},
        {"killed", "kill -9 $$\n", std::nullopt, "stopped before echo.example answered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(requestFor(writeHelper(QStringLiteral("helper"), c.script)));
        EXPECT_EQ(outcome.answer.body, c.body);
        EXPECT_TRUE(outcome.answer.failure.contains(QLatin1String(c.failure)))
            << outcome.answer.failure.toStdString();
    }

    // What the helper is told: the limits, then the address after "--".
    HttpsGet::Request request =
        requestFor(writeHelper(QStringLiteral("echo"), "printf '%s|' \"$@\"\n"));
    // With a larger cap the echoed arguments fit in the body, which then shows their exact order.
    request.maxBytes = 4096;
    request.accept = "text/plain";
    request.trustedCertificatesFile = QStringLiteral("/tmp/ca.pem");
    EXPECT_EQ(run(request).answer.body,
              QByteArray("--timeout-ms|1500|--max-bytes|4096|--accept|text/plain|--ca-file|"
                         "/tmp/ca.pem|--|https://echo.example/ip?x=1|"));
}

TEST(HttpsGet, AMissingHelperOrAnAddressThatIsNotHttpsFails) {
    const Outcome missing = run(requestFor(QStringLiteral("/nonexistent/velto-fetch")));
    EXPECT_FALSE(missing.answer.body);
    EXPECT_TRUE(missing.answer.failure.contains(QLatin1String("could not be started")))
        << missing.answer.failure.toStdString();

    // The helper writes a marker file if it ever runs, so its absence shows the http address was
    // refused before any process started.
    const QString pidFile = QDir(test::makeTempFolder()).filePath(QStringLiteral("ran"));
    HttpsGet::Request plain = requestFor(
        writeHelper(QStringLiteral("helper"), "echo ran > '" + pidFile.toUtf8() + "'\n"));
    plain.url = QUrl(QStringLiteral("http://echo.example/"));
    const Outcome refused = run(plain);
    EXPECT_FALSE(refused.answer.body);
    EXPECT_TRUE(refused.answer.failure.contains(QLatin1String("not an https address")));
    EXPECT_FALSE(QFile::exists(pidFile)) << "no helper runs for an address that is not https";
}

TEST(HttpsGet, PlainHttpTheTokenAndErrorBodiesReachTheHelperOnlyWhenAsked) {
    // The helper tells its arguments, then what came on its standard input.
    const QString telling =
        writeHelper(QStringLiteral("tell"), "printf '%s|' \"$@\"\nprintf 'stdin:'\ncat\n");
    HttpsGet::Request request = requestFor(telling);
    request.maxBytes = 4096;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9090/api"));
    // allowPlainHttp, bearerToken and keepErrorBody each add a flag before "--", and the token
    // arrives on standard input followed by a newline.
    request.allowPlainHttp = true;
    request.bearerToken = "t0k3n";
    request.keepErrorBody = true;
    EXPECT_EQ(run(request).answer.body,
              QByteArray("--timeout-ms|1500|--max-bytes|4096|--allow-http|--token-stdin|"
                         "--error-body|--|http://127.0.0.1:9090/api|stdin:t0k3n\n"))
        << "the token comes on stdin, never as an argument";

    // With allowPlainHttp set but an https address, no --allow-http flag is passed and nothing is
    // written to standard input.
    HttpsGet::Request https = requestFor(telling);
    https.maxBytes = 4096;
    https.allowPlainHttp = true;
    EXPECT_EQ(
        run(https).answer.body,
        QByteArray("--timeout-ms|1500|--max-bytes|4096|--|https://echo.example/ip?x=1|stdin:"))
        << "an https address is never fetched as plain http";

    // A helper that hands back the body of an error answer exits 3.
    HttpsGet::Request failing = requestFor(writeHelper(
        QStringLiteral("err"), "echo 'The server at h answered 400.' >&2\nprintf '{\"e\":1}'\n"
                               "exit 3\n"));
    // The script prints a body and exits 3. With keepErrorBody set, that output comes back as
    // errorBody, body stays empty, and failure is the first line of standard error.
    failing.keepErrorBody = true;
    const Outcome withBody = run(failing);
    EXPECT_FALSE(withBody.answer.body);
    EXPECT_EQ(withBody.answer.failure, "The server at h answered 400.");
    EXPECT_EQ(withBody.answer.errorBody, QByteArray("{\"e\":1}"));
    failing.keepErrorBody = false;
    EXPECT_TRUE(run(failing).answer.errorBody.isEmpty()) << "only when asked for";
}

// These run the built helper found at the VELTO_FETCH_HELPER path, and read its exit code and
// standard error.
TEST(HttpsGet, TheRealHelperTakesPlainHttpOnlyWhenAllowedAndRefusesATokenThatCouldSplitHeaders) {
    const auto runHelper = [](const QStringList& arguments, const QByteArray& input) {
        QProcess helper;
        helper.start(QStringLiteral(VELTO_FETCH_HELPER), arguments);
        helper.write(input);
        helper.closeWriteChannel();
        EXPECT_TRUE(helper.waitForFinished(10'000));
        return std::pair(helper.exitCode(), helper.readAllStandardError());
    };
    const QStringList limits{"--timeout-ms", "1000", "--max-bytes", "10"};
    const auto [refusedCode, refused] =
        runHelper(limits + QStringList{"--", "http://127.0.0.1:1/"}, {});
    EXPECT_EQ(refusedCode, 1);
    EXPECT_TRUE(refused.contains("not an https address"));
    const auto [allowedCode, allowed] =
        runHelper(limits + QStringList{"--allow-http", "--", "http://127.0.0.1:1/"}, {});
    EXPECT_EQ(allowedCode, 1);
    EXPECT_TRUE(allowed.contains("Could not fetch")) << "it tried, and port 1 refused";
    // Each token must be refused with exit code 1 and a message naming the token: a bare newline,
    // one with a carriage return and an extra header line, one with a space, and one of 20000
    // bytes.
    for (const QByteArray& token : {QByteArray("\n"), QByteArray("a\rInjected: 1\n"),
                                    QByteArray("two words\n"), QByteArray(20000, 'a')}) {
        const auto [code, said] = runHelper(
            limits + QStringList{"--token-stdin", "--allow-http", "--", "http://127.0.0.1:1/"},
            token);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(said.contains("token")) << said.toStdString();
    }
}

TEST(HttpsGet, AHelperThatHangsIsStoppedAtTheDeadlineOrWhenTheDownloadGoes) {
    const QString pidFile = QDir(test::makeTempFolder()).filePath(QStringLiteral("pid"));
    const QString hanging = writeHelper(QStringLiteral("hang"),
                                        "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    HttpsGet::Request request = requestFor(hanging);
    // A 100 ms timeout against a script that sleeps 60 seconds. The answer must come after the
    // deadline but long before the sleep ends, and it gives the timeout in seconds.
    request.timeout = 100ms;
    QElapsedTimer clock;
    clock.start();
    const Outcome late = run(request);
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(late.answer.failure.contains(QLatin1String("did not answer within 0.1 seconds")))
        << late.answer.failure.toStdString();
    EXPECT_TRUE(processIsGone(pidFile));

    // The old pid file is removed so that the wait below sees only the pid of the second helper.
    QFile::remove(pidFile);
    Outcome dropped;
    auto get = start(requestFor(hanging), dropped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writtenPid(pidFile) > 0; }, 5000));
    // Destroying the download while the helper sleeps must end the process; the short wait
    // afterwards lets any queued completion run, so its absence means something.
    get.reset();
    EXPECT_TRUE(processIsGone(pidFile));
    QTest::qWait(50);
    EXPECT_FALSE(dropped.done) << "a destroyed download never completes";
}

// A missing limit, a missing "--", a zero timeout or two addresses give exit code 2 and a usage
// message. A refused address, an unreadable certificate file or a failed fetch give exit code 1.
TEST(HttpsGet, TheRealHelperRefusesBadArgumentsPlainAddressesAndUnreadableAuthorities) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const QStringList limits{"--timeout-ms", "1000", "--max-bytes", "10"};
    const QList<Case> cases{
        {{"--", "https://127.0.0.1:1/"}, 2, "usage"},
        {limits + QStringList{"https://127.0.0.1:1/"}, 2, "usage"},
        {{"--timeout-ms", "0", "--max-bytes", "10", "--", "https://127.0.0.1:1/"}, 2, "usage"},
        {limits + QStringList{"--", "https://a/", "https://b/"}, 2, "usage"},
        {limits + QStringList{"--", "http://127.0.0.1:1/"}, 1, "not an https address"},
        {limits + QStringList{"--ca-file", "/nonexistent.pem", "--", "https://127.0.0.1:1/"}, 1,
         "No certificate could be read"},
        {limits + QStringList{"--", "https://127.0.0.1:1/"}, 1, "Could not fetch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess helper;
        helper.start(QStringLiteral(VELTO_FETCH_HELPER), c.arguments);
        ASSERT_TRUE(helper.waitForFinished(10'000));
        EXPECT_EQ(helper.exitCode(), c.exitCode);
        EXPECT_TRUE(helper.readAllStandardOutput().isEmpty()) << "stdout carries only a body";
        const QByteArray said = helper.readAllStandardError();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        EXPECT_EQ(said.count('\n'), 1) << "one line says why";
    }
}

} // namespace
