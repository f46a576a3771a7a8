/*
 * Turns login start-up on and off through one desktop file in the autostart folder, and reads its
 * state back by parsing that file on every call. inspect() joins readEntry(),
 * DesktopEntry::mainGroup() and DesktopEntry::execArguments() into three facts: whether the file
 * exists, whether its program is this executable, and whether the file is switched off.
 * isEnabled() requires all three to allow start-up. setEnabled() uses only the program check
 * before it removes the file, and writes a fresh entry from identity() to enable.
 */
#include "Storage/LaunchAtLogin.h"

#include "Storage/DesktopEntry.h"
#include "Storage/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace velto::platform {

namespace {

const QString kEntryName = QStringLiteral("velto.desktop");
// A hand-made entry is a few hundred bytes; anything larger is not one.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// An absent key gives nothing, so it can be told apart from a key whose value is empty.
std::optional<QString> valueOf(const std::map<QString, QString>& group, const QString& key) {
    const auto found = group.find(key);
    if (found == group.end())
        return std::nullopt;
    return found->second;
}

// Only a regular file is read: a FIFO in its place would block the open.
std::optional<QByteArray> readEntry(const QString& path) {
    // stat follows links, so a link to a regular file is accepted. Size is checked before opening.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kMaxEntryBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte past the cap, so a file that grew after the stat is still rejected.
    QByteArray bytes = file.read(kMaxEntryBytes + 1);
    if (bytes.size() > kMaxEntryBytes)
        return std::nullopt;
    return bytes;
}

// Both sides resolved where they exist, so a link to the same file counts.
bool isSameProgram(const QString& a, const QString& b) {
    // An empty path never matches; for example, executable() is empty when /proc/self/exe cannot
    // be resolved.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty())
        return canonicalA == canonicalB;
    // When either side does not exist, paths are compared lexically, so /usr/bin/../bin/velto
    // matches /usr/bin/velto.
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

struct EntryState {
    bool exists = false;
    bool runsExecutable = false;
    bool switchedOff = false;
};

EntryState inspect(const QString& path, const QString& executable) {
    const std::optional<QByteArray> bytes = readEntry(path);
    if (!bytes)
        return {QFileInfo::exists(path), false, false};
    const std::map<QString, QString> group = DesktopEntry::mainGroup(*bytes);
    EntryState state{true, false, false};
    if (const std::optional<QString> exec = valueOf(group, QStringLiteral("Exec"))) {
        const std::optional<QStringList> arguments = DesktopEntry::execArguments(*exec);
        // Only the first argument, the program, is compared; arguments are never empty when
        // present.
        state.runsExecutable = arguments && isSameProgram(arguments->first(), executable);
    }
    const std::optional<QString> gnomeEnabled =
        valueOf(group, QStringLiteral("X-GNOME-Autostart-enabled"));
    // Only Hidden exactly "true" or the GNOME key exactly "false" switches the entry off.
    state.switchedOff = DesktopEntry::isTrue(valueOf(group, QStringLiteral("Hidden"))) ||
                        (gnomeEnabled && *gnomeEnabled == QLatin1String("false"));
    return state;
}

} // namespace

DesktopEntry::Identity LaunchAtLogin::identity() {
    // As in the installed menu entry, org.velto.velto.desktop.
    return {QStringLiteral("velto"), QStringLiteral("System Monitor"),
            QStringLiteral("CPU, memory, GPU and network readings in the system tray"),
            QStringLiteral("org.velto.velto")};
}

LaunchAtLogin::LaunchAtLogin(QString autostartFolder, QString executable)
    : m_autostartFolder(std::move(autostartFolder)), m_executable(std::move(executable)) {}

QString LaunchAtLogin::entryPath() const {
    // The default folder is recomputed on each call, so a change to XDG_CONFIG_HOME or HOME takes
    // effect without a new object.
    const QString folder = m_autostartFolder.isEmpty()
                               ? StandardPaths::configHome() + QStringLiteral("/autostart")
                               : m_autostartFolder;
    return QDir::cleanPath(folder) + QLatin1Char('/') + kEntryName;
}

QString LaunchAtLogin::executable() const {
    if (!m_executable.isEmpty())
        return m_executable;
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool LaunchAtLogin::isEnabled() const {
    const EntryState state = inspect(entryPath(), executable());
    return state.exists && state.runsExecutable && !state.switchedOff;
}

Status LaunchAtLogin::setEnabled(bool enabled) {
    const QString path = entryPath();
    const QString program = executable();
    if (!enabled) {
        // A missing file or an entry for another program counts as already off. A switched-off
        // entry that runs this program is still removed.
        if (!inspect(path, program).runsExecutable)
            return Done{};
        QFile entry(path);
        if (!entry.remove())
            return Status::failure(
                QStringLiteral("cannot remove %1: %2").arg(path, entry.errorString()));
        return Done{};
    }

    // An empty program is refused only when enabling, because an Exec line without a program would
    // be unusable.
    if (program.isEmpty())
        return Status::failure(QStringLiteral("the running executable could not be found"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Status::failure(QStringLiteral("cannot create the folder %1").arg(folder));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old entry untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = DesktopEntry::autostartEntry(LaunchAtLogin::identity(), program);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Discards the temporary file, so commit() never installs a partial entry.
        file.cancelWriting();
        return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return Done{};
}

} // namespace velto::platform
