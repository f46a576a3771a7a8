#include "Plugins/CrashMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velto {

namespace {

// A marker is a path and a hash; anything much larger is not one of ours.
constexpr qint64 kMaxMarkerBytes = 64 * 1024;

const QString kBundlePathKey = QStringLiteral("bundlePath");
const QString kUniqueIdentifierKey = QStringLiteral("uniqueIdentifier");

} // namespace

void CrashMarker::enter(const Entry& entry) {
    if (m_depth++ > 0 || m_path.isEmpty())
        return;
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{kBundlePathKey, entry.bundlePath},
                                  {kUniqueIdentifierKey, entry.uniqueIdentifier}})
            .toJson(QJsonDocument::Compact);
    // No fsync: the marker only has to outlive this process, not the machine,
    // and the page cache survives a crash of the process.
    const QByteArray path = QFile::encodeName(m_path);
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The settings folder is made by the first write of a setting; the
    // marker may come first.
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(m_path).absolutePath()))
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::close(fd);
}

void CrashMarker::leave() {
    if (m_depth == 0 || --m_depth > 0 || m_path.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_path).constData());
}

std::optional<CrashMarker::Entry> CrashMarker::takeLeftover() {
    if (m_path.isEmpty() || m_depth > 0)
        return std::nullopt;
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxMarkerBytes);
    file.close();
    ::unlink(QFile::encodeName(m_path).constData());
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QJsonValue path = object.value(kBundlePathKey);
    const QJsonValue identifier = object.value(kUniqueIdentifierKey);
    // A marker cut short by a crash while it was written still names a bundle
    // only when it parses; otherwise nothing can be blamed.
    if (!path.isString() || path.toString().isEmpty() || !identifier.isString())
        return std::nullopt;
    return Entry{path.toString(), identifier.toString()};
}

} // namespace velto
