/*
 * Tests where the single-instance socket lives and who may use it. SocketFolder::location picks
 * the runtime folder, or a per-user folder in the temporary one. refusal() judges an inspected
 * Entry. SingleInstance::claimOrHandOver() applies both on disk and returns Claimed, HandedOver or
 * Unavailable, with a problem() text. On-disk tests point XDG_RUNTIME_DIR or TMPDIR at fresh
 * temporary folders. SocketFolderAsRoot tests skip unless run as root, because they change owners
 * and fork children that switch to user 65534 to act as another user.
 */
#include <QDir>
#include <QFile>
#include <QTest>
#include <Session/SingleInstance.h>
#include <Session/SocketFolder.h>
#include <Support/TestEnvironment.h>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velto;
using platform::SingleInstance;
namespace SocketFolder = platform::SocketFolder;

namespace {

// The user id these tests use as another user; only a root process can chown files to it or switch
// to it.
constexpr uid_t kNobody = 65534;

SocketFolder::Entry folderOf(uid_t owner, mode_t permissions) {
    // Both flags set describe an existing directory, with the given owner and mode.
    return {true, true, owner, permissions};
}

// A fresh runtime folder for this process's user, as a session gives one.
QString freshRuntimeFolder() {
    const QString runtime = test::makeTempFolder(QStringLiteral("run"));
    // This changes the whole process's environment, so later tests see it unless they set it
    // again.
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    return runtime;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = encoded(path);
    std::memcpy(address.sun_path, bytes.constData(),
                std::min(sizeof(address.sun_path) - 1, static_cast<size_t>(bytes.size())));
    return address;
}

// Waits for @p child with the event loop running; its exit status, or -1.
int waitForChild(pid_t child) {
    int status = 0;
    // Polls with WNOHANG inside qWaitFor so the event loop keeps running for up to 10 seconds.
    // That lets a socket server in this process serve the child while the test waits.
    const bool ended =
        QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    // On timeout the child is killed and reaped so no zombie is left, and -1 is returned.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SocketFolderAsRoot : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to act as another user";
    }
};

} // namespace

TEST(SocketFolderRule, TheRuntimeFolderElseAFolderOfTheUserInTheTemporaryFolder) {
    // The runtime folder gets a plain velto subfolder. Without one, the temporary folder gets
    // velto-<uid>, so each user has their own.
    EXPECT_EQ(
        SocketFolder::location(QStringLiteral("/run/user/1000"), QStringLiteral("/tmp"), 1000),
        QStringLiteral("/run/user/1000/velto"));
    EXPECT_EQ(SocketFolder::location(QString(), QStringLiteral("/tmp"), 1000),
              QStringLiteral("/tmp/velto-1000"));
}

TEST(SocketFolderRule, OnlyAPrivateFolderOfThisUserIsUsed) {
    // Only the exact owner with mode 0700 passes. A different owner's id appears in the refusal.
    // Group or other bits (0755, 0701), the sticky bit (01700) or a missing owner write bit (0500)
    // are all refused.
    EXPECT_TRUE(SocketFolder::refusal(folderOf(1000, 0700), 1000).isEmpty());
    EXPECT_TRUE(SocketFolder::refusal(folderOf(1000, 0700), 1001).contains(QStringLiteral("1000")));
    EXPECT_FALSE(SocketFolder::refusal(folderOf(1000, 0755), 1000).isEmpty());
    EXPECT_FALSE(SocketFolder::refusal(folderOf(1000, 0701), 1000).isEmpty());
    EXPECT_FALSE(SocketFolder::refusal(folderOf(1000, 01700), 1000).isEmpty());
    EXPECT_FALSE(SocketFolder::refusal(folderOf(1000, 0500), 1000).isEmpty());
    // A link, even to a good folder, or a file.
    EXPECT_FALSE(SocketFolder::refusal({true, false, 1000, 0700}, 1000).isEmpty());
    EXPECT_FALSE(SocketFolder::refusal({}, 1000).isEmpty());
}

TEST(SocketFolderOnDisk, WithoutARuntimeFolderOneIsMadeInTheTemporaryFolderForThisUserAlone) {
    const QString temporary = test::makeTempFolder(QStringLiteral("tmp"));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temporary.toUtf8());
    // Under umask 0 nothing is masked from the mode mkdir is given, so the 0700 checked below must
    // come from the code itself. The old umask is restored right after the claim.
    const mode_t umaskBefore = ::umask(0);
    SingleInstance first(QStringLiteral("org.velto.test.fallback"),
                         SingleInstance::Channel::LocalSocket);
    const SingleInstance::Outcome outcome = first.claimOrHandOver();
    ::umask(umaskBefore);
    qunsetenv("TMPDIR");
    ASSERT_EQ(outcome, SingleInstance::Outcome::Claimed) << first.problem().toStdString();

    const QString folder = QDir(temporary).filePath(QStringLiteral("velto-%1").arg(::geteuid()));
    const SocketFolder::Entry entry = SocketFolder::inspect(folder);
    EXPECT_TRUE(entry.isDirectory);
    EXPECT_EQ(entry.permissions, mode_t(0700)) << "even under umask 0";
    EXPECT_TRUE(
        QFile::exists(QDir(folder).filePath(QStringLiteral("org.velto.test.fallback.socket"))));
}

TEST(SocketFolderOnDisk, AnOpenFolderOrALinkIsRefusedAndLeftAsItIs) {
    const QString runtime = freshRuntimeFolder();
    const QString folder = QDir(runtime).filePath(QStringLiteral("velto"));
    // The folder is made 0700 and then chmod'ed to 0755, because the umask could cut bits from the
    // mode given to mkdir.
    ASSERT_EQ(::mkdir(encoded(folder).constData(), 0700), 0);
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0755), 0);
    SingleInstance open(QStringLiteral("org.velto.test.open"),
                        SingleInstance::Channel::LocalSocket);
    EXPECT_EQ(open.claimOrHandOver(), SingleInstance::Outcome::Unavailable);
    // The refusal quotes the offending mode, and the folder's mode is left unchanged.
    EXPECT_TRUE(open.problem().contains(QStringLiteral("0755"))) << open.problem().toStdString();
    EXPECT_EQ(SocketFolder::inspect(folder).permissions, mode_t(0755)) << "never changed";

    // A link someone put there, pointing at a folder that would pass.
    const QString target = test::makeTempFolder(QStringLiteral("elsewhere"));
    ASSERT_EQ(::chmod(encoded(target).constData(), 0700), 0);
    // The folder is replaced by a link to a 0700 folder. The target stays empty, which shows the
    // link itself was refused rather than followed.
    ASSERT_EQ(::rmdir(encoded(folder).constData()), 0);
    ASSERT_EQ(::symlink(encoded(target).constData(), encoded(folder).constData()), 0);
    SingleInstance linked(QStringLiteral("org.velto.test.linked"),
                          SingleInstance::Channel::LocalSocket);
    EXPECT_EQ(linked.claimOrHandOver(), SingleInstance::Outcome::Unavailable);
    EXPECT_TRUE(QDir(target).isEmpty()) << "nothing was made through the link";
}

TEST_F(SocketFolderAsRoot, AFolderOfAnotherUserIsRefused) {
    const QString runtime = freshRuntimeFolder();
    const QString folder = QDir(runtime).filePath(QStringLiteral("velto"));
    ASSERT_EQ(::mkdir(encoded(folder).constData(), 0700), 0);
    // Only root can hand the folder to another owner, which is why this fixture needs root.
    ASSERT_EQ(::chown(encoded(folder).constData(), kNobody, kNobody), 0);

    SingleInstance launch(QStringLiteral("org.velto.test.foreign"),
                          SingleInstance::Channel::LocalSocket);
    EXPECT_EQ(launch.claimOrHandOver(), SingleInstance::Outcome::Unavailable);
    // The problem names the foreign owner's uid, 65534.
    EXPECT_TRUE(launch.problem().contains(QStringLiteral("65534")))
        << launch.problem().toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty()) << "no socket or lock was made in it";
}

// Someone with access to the folder (another user let in, or root acting as
// one) listens at the socket's path and says "ok" to everything: a launch
// must not take that as the running copy and quietly exit.
TEST_F(SocketFolderAsRoot, AListenerOfAnotherUserIsNotHandedOverTo) {
    freshRuntimeFolder();
    const QString name = QStringLiteral("org.velto.test.impostor");
    const auto path = SingleInstance::socketPath(name);
    ASSERT_TRUE(path.ok()) << path.error().toStdString();
    const sockaddr_un address = addressOf(path.value());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    // The socket is bound while still root, so its file lands in the private folder. The pipe
    // tells the parent once listen() has run, so the launch cannot start before the listener is
    // up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound as root in the private folder, listening as user 65534: the
        // listener's credentials are those it had when it called listen().
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (listener < 0 ||
            ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(2);
        if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0 || ::listen(listener, 4) != 0)
            ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        ::alarm(10);
        // alarm(10) ends the child if nobody connects within 10 seconds. Whoever does connect gets
        // "ok".
        const int client = ::accept(listener, nullptr, nullptr);
        if (client >= 0)
            (void)!::write(client, "ok\n", 3);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent closed its write end first. A child that exits before writing therefore makes
    // read() return 0 and the assert fail, instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    SingleInstance launch(name, SingleInstance::Channel::LocalSocket);
    EXPECT_EQ(launch.claimOrHandOver(), SingleInstance::Outcome::Unavailable);
    // The launch has to check who is listening and refuse, rather than hand over to that listener.
    EXPECT_TRUE(launch.problem().contains(QStringLiteral("another user")))
        << launch.problem().toStdString();
    ::kill(child, SIGTERM);
    // SIGTERM ends a child still waiting in accept(), and waitForChild reaps it.
    waitForChild(child);
}

TEST_F(SocketFolderAsRoot, ARequestFromAnotherUserIsNeitherObeyedNorAnswered) {
    freshRuntimeFolder();
    const QString name = QStringLiteral("org.velto.test.obey");
    SingleInstance running(name, SingleInstance::Channel::LocalSocket);
    ASSERT_EQ(running.claimOrHandOver(), SingleInstance::Outcome::Claimed);
    int requests = 0;
    // Counts requests the running instance acts on. It must stay 0 for the other user's request.
    running.setOnRequest(&running, [&requests] { ++requests; });

    const sockaddr_un address = addressOf(SingleInstance::socketPath(name).value());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // User 65534 to the socket (the credentials it sees are the effective
        // ones), while the files are still reached as root: the test's own
        // folders above the socket are closed to that user.
        if (::setresgid(-1, kNobody, -1) != 0 || ::setresuid(-1, kNobody, -1) != 0)
            ::_exit(3);
        ::setfsuid(0);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (socket < 0 ||
            ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(2);
        (void)!::write(socket, "reopen\n", 7);
        pollfd wait{socket, POLLIN, 0};
        char answer[8] = {};
        // Waits up to 3 seconds for any reply. Exit 1 means the server answered, exit 0 means it
        // stayed silent.
        if (::poll(&wait, 1, 3000) == 1 && ::read(socket, answer, sizeof(answer)) > 0)
            ::_exit(1); // answered
        ::_exit(0);
    }
    EXPECT_EQ(waitForChild(child), 0)
        << "1: answered, 2: could not connect, 3: could not switch user";
    // Gives the running instance's event loop time to handle whatever it read before requests is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(requests, 0);

    // The user's own launch is still obeyed.
    SingleInstance again(name, SingleInstance::Channel::LocalSocket);
    // A launch by the same user is handed over, and its request arrives within 2 seconds.
    EXPECT_EQ(again.claimOrHandOver(), SingleInstance::Outcome::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&requests] { return requests == 1; }, 2000));
}
