/*
 * Picks the per-user socket folder, makes it when it is missing and accepts it only after an lstat
 * check. prepare() gets the path from location(), creates the folder with mkdir(), then runs
 * inspect() and refusal() on it, and turns a mkdir error or any refusal into a failure line. A
 * folder that already exists is never changed.
 */
#include "Session/SocketFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform::SocketFolder {

namespace {

constexpr mode_t kPrivate = S_IRWXU;

// Four octal digits with leading zeros, e.g. 0755 for rwxr-xr-x.
QString octal(mode_t permissions) {
    return QStringLiteral("%1").arg(static_cast<uint>(permissions), 4, 8, QLatin1Char('0'));
}

} // namespace

QString location(const QString& runtimeFolder, const QString& temporaryFolder, uid_t uid) {
    if (!runtimeFolder.isEmpty())
        return QDir(runtimeFolder).filePath(QStringLiteral("velto"));
    return QDir(temporaryFolder)
        .filePath(QStringLiteral("velto-%1").arg(static_cast<qulonglong>(uid)));
}

// The checks run in order and only the first that fails is reported, so a link owned by another
// user reads "it is not a folder".
QString refusal(const Entry& entry, uid_t uid) {
    if (!entry.exists)
        return QStringLiteral("it is not there");
    if (!entry.isDirectory)
        return QStringLiteral("it is not a folder");
    if (entry.owner != uid)
        return QStringLiteral("it belongs to user %1, not to user %2")
            .arg(static_cast<qulonglong>(entry.owner))
            .arg(static_cast<qulonglong>(uid));
    if (entry.permissions != kPrivate)
        return QStringLiteral("its mode is %1, not 0700").arg(octal(entry.permissions));
    return {};
}

Entry inspect(const QString& path) {
    struct stat status {};
    Entry entry;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return entry;
    entry.exists = true;
    entry.isDirectory = S_ISDIR(status.st_mode);
    entry.owner = status.st_uid;
    // The setuid, setgid and sticky bits are kept as well, so a folder of mode 1700 is also
    // refused by the exact comparison with 0700.
    entry.permissions = status.st_mode & 07777;
    return entry;
}

Result<QString> prepare() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool runtimeUsable =
        !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists();
    const uid_t uid = ::geteuid();
    const QString folder = location(runtimeUsable ? runtime : QString(), QDir::tempPath(), uid);
    // mkdir() never replaces what is there, a link included; the mode is
    // narrowed by the umask, never widened, and checked below.
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST goes on to the check below, whatever kind of entry is already there.
    if (::mkdir(path.constData(), kPrivate) == 0)
        ::chmod(path.constData(), kPrivate); // a narrow umask must not make it unusable
    else if (errno != EEXIST)
        return Result<QString>::failure(
            QStringLiteral("cannot make %1: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    const QString why = refusal(inspect(folder), uid);
    if (!why.isEmpty())
        return Result<QString>::failure(QStringLiteral("%1 is not used: %2").arg(folder, why));
    return folder;
}

} // namespace velto::platform::SocketFolder
