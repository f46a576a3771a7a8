/*
 * Builds and checks the seal of a bundle folder. scan() walks the folder tree through descriptors
 * without following links, hashing each regular file and each link's target text, and serialize()
 * turns that list into canonical JSON bytes. parse() reads those bytes back and refuses any input
 * whose re-serialization differs, so a seal has exactly one byte form. survey() walks the same way
 * but records only lstat facts. readSealFile() fetches the manifest or signature one path
 * component at a time. Both walks share a Scanner that counts entries and bytes against the bundle
 * caps as it goes and stops at the first failure.
 */
#include "CodeSigning/CodeResources.h"

#include "Base/JsonObject.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velto::platform::CodeResources {
namespace {

// Deeper folder trees than this are refused rather than walked, so that a
// hostile bundle cannot exhaust file descriptors or the stack.
constexpr int kMaxFolderDepth = 64;
// A SHA-256 digest is 32 bytes, two hex digits each; parseEntry requires exactly this many.
constexpr qsizetype kSha256HexLength = 64;
// Compared with each component of a link target, so a target such as "x/_CodeSignature/y" is
// refused wherever the name appears.
constexpr std::string_view kSignatureFolderName = "_CodeSignature";

// Move-only owner of a POSIX descriptor, where -1 means none. It closes the descriptor on
// destruction or reset, and moving leaves the source at -1 so that each descriptor is closed once.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Without this check a self-move would close the descriptor and then keep its stale
        // number.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Hands the descriptor to another owner, such as a DIR from fdopendir, without closing it.
    int release() { return std::exchange(m_fd, -1); }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Lets unique_ptr close a DIR stream, which also closes the descriptor the stream was opened on.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Paths in messages stay on one line whatever the file names hold.
QString displayPath(QByteArrayView utf8) {
    QString text = QString::fromUtf8(utf8);
    for (QChar& c : text) {
        // For example, "a\nb" is shown as "a?b", so a file name cannot add lines to an error
        // message.
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

// Checks strict UTF-8 one sequence at a time. The lead byte gives the sequence length and the
// smallest value that length may encode. Each continuation byte must match 10xxxxxx and adds six
// bits to the value.
bool isValidUtf8(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length = 0;
        char32_t codePoint = 0;
        char32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        } else {
            // A continuation byte (0x80–0xBF) used as a lead, or any byte from 0xF8 up, starts no
            // valid sequence.
            return false;
        }
        // A sequence cut off by the end of the input is refused rather than read past the end.
        if (size - i < length)
            return false;
        // For example, C0 80 decodes to 0, which is below the two-byte minimum of 0x80, so it is
        // overlong. ED A0 80 decodes to 0xD800, a surrogate. F4 90 80 80 decodes to 0x110000, past
        // the limit.
        for (qsizetype k = 1; k < length; ++k) {
            const unsigned char next = data[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if (codePoint < smallest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// True for the signature folder itself or anything below it; the '/' test keeps a sibling such as
// "Contents/_CodeSignatureX" outside.
bool isInSignatureFolder(QByteArrayView path) {
    const QByteArrayView folder(kSignatureFolder);
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() &&
                              path.at(folder.size()) == '/');
}

// Splitting on '/' catches a leading or trailing '/', "//", "." and "..", because each of these
// yields an empty or dot component. For example, "/a" splits into "" and "a" and is refused.
bool isValidSealedPath(const QByteArray& path) {
    if (path.isEmpty() || path.contains('\0') || !isValidUtf8(path) || isInSignatureFolder(path))
        return false;
    for (const QByteArray& component : path.split('/')) {
        if (component.isEmpty() || component == "." || component == "..")
            return false;
    }
    return true;
}

// Accepts only 0-9 and a-f, so an uppercase digest is refused. Empty text passes, so the caller
// checks the length separately.
bool isLowercaseHex(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// The JSON spelling of a kind; parseEntry accepts exactly these two strings.
const char* kindName(SealedFile::Kind kind) {
    return kind == SealedFile::Kind::Symlink ? "symlink" : "file";
}

// JSON text with the shortest escapes, as JavaScript's JSON.stringify writes it:
// the quote, the backslash and control characters are escaped, nothing else.
void appendJsonString(QByteArray& out, QByteArrayView utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(kHex[byte >> 4]);
                out.append(kHex[byte & 0x0F]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// Sorts by the UTF-8 bytes of each path, the order parse() demands. Each key is computed once, not
// in every comparison, and stable_sort keeps entries with equal paths in their order.
void sortByPath(std::vector<SealedFile>& files) {
    std::vector<std::pair<QByteArray, SealedFile>> keyed;
    keyed.reserve(files.size());
    for (SealedFile& file : files)
        keyed.emplace_back(file.path.toUtf8(), std::move(file));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    files.clear();
    for (auto& entry : keyed)
        files.push_back(std::move(entry.second));
}

// Accepts one manifest entry only with the right types and exactly the keys kind, path and sha256,
// plus size when present.
std::optional<SealedFile> parseEntry(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue kind = object.value(QLatin1String("kind"));
    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue digest = object.value(QLatin1String("sha256"));
    const QJsonValue size = object.value(QLatin1String("size"));
    // An entry without size must have 3 keys and one with size must have 4, so any extra key makes
    // the count wrong and the entry is refused.
    const qsizetype keys = size.isUndefined() ? 3 : 4;
    if (object.size() != keys || !kind.isString() || !path.isString() || !digest.isString())
        return std::nullopt;

    SealedFile file;
    if (kind.toString() == QLatin1String("file"))
        file.kind = SealedFile::Kind::File;
    else if (kind.toString() == QLatin1String("symlink"))
        file.kind = SealedFile::Kind::Symlink;
    else
        return std::nullopt;

    file.path = path.toString();
    if (!isValidSealedPath(file.path.toUtf8()))
        return std::nullopt;

    const QString hex = digest.toString();
    if (hex.size() != kSha256HexLength || !isLowercaseHex(hex))
        return std::nullopt;
    file.sha256 = hex.toLatin1();

    if (!size.isUndefined()) {
        // Within the bundle cap a double holds every whole number exactly; the
        // spelling ("1e3", "1.0") is left to the canonical comparison.
        const double bytes = size.isDouble() ? size.toDouble() : -1.0;
        // -1.0 stands for a size that is not a JSON number and fails the >= 0 test, which as a
        // negated comparison also refuses NaN. A fractional size such as 42.5 differs from its
        // truncation 42 and is refused, and so is any size on a link.
        if (file.kind != SealedFile::Kind::File || !(bytes >= 0.0) ||
            bytes > static_cast<double>(kMaxBundleBytes) ||
            bytes != static_cast<double>(static_cast<qint64>(bytes)))
            return std::nullopt;
        file.size = static_cast<qint64>(bytes);
    }
    return file;
}

// Result of hashing one open file.
struct FileDigest {
    QByteArray sha256;
    qint64 size = 0; ///< the bytes that went into sha256
};

// Reads an open regular file to its end and returns the lowercase hex SHA-256
// with the number of bytes read.
Result<FileDigest> hashFile(int fd, const QString& shownPath) {
    // Qt's own SHA-256: the host checks every bundle at start, and a crypto library
    // loaded for that alone would stay resident for the app's whole life.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Result<FileDigest>::failure(
                QStringLiteral("cannot read %1: %2").arg(shownPath, errnoText(errno)), errno);
        if (count == 0)
            break;
        // A file that grows while it is read must not take the bundle past its cap.
        size += count;
        if (size > kMaxBundleBytes)
            return Result<FileDigest>::failure(
                QStringLiteral("%1 grew past %2 bytes while it was read")
                    .arg(shownPath)
                    .arg(kMaxBundleBytes));
        hash.addData(QByteArrayView(buffer, count));
    }
    // Returns the 64 lowercase hex digits with the bytes actually read, which can differ from the
    // st_size the caps were checked against.
    return FileDigest{hash.result().toHex(), size};
}

// A link may only point at something in its own folder or below: no absolute
// target, no "..", so that no chain of links can leave the bundle. Targets that
// name a signature folder are refused too, so that no sealed link can reach
// the unsealed files kept there.
std::optional<QString> linkTargetProblem(const QByteArray& target) {
    if (target.isEmpty())
        return QStringLiteral("link target is empty");
    if (target.startsWith('/'))
        return QStringLiteral("link target is absolute");
    // Checks each component on its own: "a/../b" is refused for its ".." even though it ends
    // inside the folder, while "./x" and "a//b" pass.
    for (const QByteArray& component : target.split('/')) {
        if (component == "..")
            return QStringLiteral("link target leaves its folder (\"..\")");
        if (component == QByteArrayView(kSignatureFolderName.data(), kSignatureFolderName.size()))
            return QStringLiteral("link target leads into a signature folder");
    }
    return std::nullopt;
}

// Walks a bundle: hashing every file for a seal, or, in a survey, only
// noting what lstat says. Both refuse a bundle over the size or entry caps
// as soon as the running total passes them, before anything is read.
class Scanner {
public:
    // With true, the Scanner hashes entries and fills the seal list; with false, it records lstat
    // data for a survey only.
    explicit Scanner(bool hash) : m_hash(hash) {}
    // Takes ownership of the folder descriptor. @p prefix is the folder's path relative to the
    // bundle and is empty for the root.
    Status walk(UniqueFd folder, const QByteArray& prefix, int depth);
    // Moves the results out, leaving the scanner's list in a moved-from state.
    std::vector<SealedFile> takeFiles() { return std::move(m_files); }
    std::vector<SurveyedFile> takeSurvey() { return std::move(m_survey); }

private:
    Status visit(int folderFd, const QByteArray& name, const QByteArray& relative, int depth);
    Status count(const QString& shown, const struct stat& info);

    bool m_hash;
    // Sum of st_size over the regular files seen so far in the whole walk.
    qint64 m_totalBytes = 0;
    // Counts every entry visited, folders and links included.
    qsizetype m_entries = 0;
    std::vector<SealedFile> m_files;
    std::vector<SurveyedFile> m_survey;
};

// Runs for each entry before it is opened, so a cap fails as soon as a running total passes it.
// For example, the 10001st entry fails even if every file is empty.
Status Scanner::count(const QString& shown, const struct stat& info) {
    if (++m_entries > kMaxBundleEntries)
        return Status::failure(QStringLiteral("the bundle holds more than %1 files and folders")
                                   .arg(kMaxBundleEntries));
    if (S_ISREG(info.st_mode)) {
        // st_size is what a read would deliver, holes of a sparse file included.
        m_totalBytes += info.st_size;
        if (m_totalBytes > kMaxBundleBytes)
            return Status::failure(QStringLiteral("the bundle's files are larger than %1 bytes in "
                                                  "all (reached at %2)")
                                       .arg(kMaxBundleBytes)
                                       .arg(shown));
    }
    return Done{};
}

Status Scanner::walk(UniqueFd folder, const QByteArray& prefix, int depth) {
    const QString shown = prefix.isEmpty() ? QStringLiteral(".") : displayPath(prefix);
    // On success the DIR owns the descriptor. On failure the UniqueFd still owns it and closes it
    // on return.
    DirPtr dir(::fdopendir(folder.get()));
    if (!dir)
        return Status::failure(
            QStringLiteral("cannot read folder %1: %2").arg(shown, errnoText(errno)), errno);
    folder.release(); // now owned by dir

    // Collect the names first: visiting opens more descriptors, and the order
    // does not matter because the result is sorted.
    std::vector<QByteArray> names;
    for (;;) {
        // readdir returns null both at the end of the folder and on error; clearing errno first
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return Status::failure(
                    QStringLiteral("cannot read folder %1: %2").arg(shown, errnoText(errno)),
                    errno);
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name.data(), static_cast<qsizetype>(name.size()));
    }

    // Each visit opens its entry relative to this folder's descriptor, so no path is resolved
    // again from the bundle root.
    for (const QByteArray& name : names) {
        const QByteArray relative = prefix.isEmpty() ? name : prefix + '/' + name;
        const Status status = visit(::dirfd(dir.get()), name, relative, depth);
        if (!status)
            return status;
    }
    return Done{};
}

// Inspects one entry with lstat through its folder's descriptor, then refuses it, records it,
// hashes it or descends into it.
Status Scanner::visit(int folderFd, const QByteArray& name, const QByteArray& relative, int depth) {
    // Only the exact path Contents/_CodeSignature is skipped, along with everything in it; a
    // folder with that name anywhere else is walked.
    if (relative == kSignatureFolder)
        return Done{};
    const QString shown = displayPath(relative);
    if (!isValidUtf8(name))
        return Status::failure(shown + QStringLiteral(": file name is not UTF-8"));

    struct stat info {};
    // AT_SYMLINK_NOFOLLOW inspects a link itself, not its target.
    if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Status::failure(QStringLiteral("cannot inspect %1: %2").arg(shown, errnoText(errno)),
                               errno);
    if (const Status counted = count(shown, info); !counted)
        return counted;

    if (S_ISDIR(info.st_mode)) {
        // The root walk has depth 0, so a folder met at depth 64 is refused. This allows at most
        // 64 nested folders below the bundle.
        if (depth >= kMaxFolderDepth)
            return Status::failure(shown + QStringLiteral(": folders nested too deeply"));
        // O_NOFOLLOW with O_DIRECTORY fails if the entry was replaced by a link or a non-folder
        // after fstatat.
        UniqueFd child(
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.valid())
            return Status::failure(
                QStringLiteral("cannot read folder %1: %2").arg(shown, errnoText(errno)), errno);
        return walk(std::move(child), relative, depth + 1);
    }

    // A survey records size, modification time in nanoseconds and inode without opening the file.
    if (S_ISREG(info.st_mode) && !m_hash) {
        m_survey.push_back({QString::fromUtf8(relative), SealedFile::Kind::File, info.st_size,
                            info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                            static_cast<quint64>(info.st_ino)});
        return Done{};
    }

    if (S_ISREG(info.st_mode)) {
        // O_NONBLOCK keeps a FIFO swapped in after fstatat from blocking the open.
        UniqueFd file(
            ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file.valid())
            return Status::failure(
                QStringLiteral("cannot read %1: %2").arg(shown, errnoText(errno)), errno);
        struct stat opened {};
        // Checking the opened descriptor again catches an entry that was replaced between fstatat
        // and openat.
        if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return Status::failure(shown + QStringLiteral(": changed while it was sealed"));
        Result<FileDigest> digest = hashFile(file.get(), shown);
        if (!digest)
            return Status::failure(digest);
        m_files.push_back(
            {QString::fromUtf8(relative), SealedFile::Kind::File, digest->sha256, digest->size});
        return Done{};
    }

    if (S_ISLNK(info.st_mode)) {
        // Leaves one byte of room beyond PATH_MAX. readlinkat truncates silently, so a result that
        // fills the buffer means the target may be longer.
        char buffer[PATH_MAX + 1];
        const ssize_t length = ::readlinkat(folderFd, name.constData(), buffer, sizeof buffer);
        if (length < 0)
            return Status::failure(
                QStringLiteral("cannot read link %1: %2").arg(shown, errnoText(errno)), errno);
        if (static_cast<size_t>(length) >= sizeof buffer)
            return Status::failure(shown + QStringLiteral(": link target is too long"));
        const QByteArray target(buffer, static_cast<qsizetype>(length));
        if (const std::optional<QString> problem = linkTargetProblem(target))
            return Status::failure(shown + QStringLiteral(": ") + *problem);
        // A link's digest covers its target text, not the thing it points at.
        if (m_hash)
            m_files.push_back(
                {QString::fromUtf8(relative), SealedFile::Kind::Symlink, sha256Hex(target), {}});
        else
            m_survey.push_back({QString::fromUtf8(relative), SealedFile::Kind::Symlink,
                                static_cast<qint64>(target.size()),
                                info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                                static_cast<quint64>(info.st_ino)});
        return Done{};
    }

    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return Status::failure(shown + QStringLiteral(" is a device"));
    if (S_ISFIFO(info.st_mode))
        return Status::failure(shown + QStringLiteral(" is a FIFO"));
    if (S_ISSOCK(info.st_mode))
        return Status::failure(shown + QStringLiteral(" is a socket"));
    return Status::failure(shown + QStringLiteral(" is not a file, folder or link"));
}

// Reads to end of file, failing once the total would pass @p maxBytes, even if the file grew after
// its size was checked.
Result<QByteArray> readAll(int fd, qint64 maxBytes, const QString& shownPath) {
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Result<QByteArray>::failure(
                QStringLiteral("cannot read %1: %2").arg(shownPath, errnoText(errno)), errno);
        if (count == 0)
            return bytes;
        // The file may grow while it is read; never hold more than the cap.
        if (bytes.size() + count > maxBytes)
            return Result<QByteArray>::failure(
                QStringLiteral("%1 is larger than %2 bytes").arg(shownPath).arg(maxBytes));
        bytes.append(buffer, static_cast<qsizetype>(count));
    }
}

} // namespace

// Writes the canonical manifest by hand so that key order, spacing and escapes are fixed: files
// first, each entry's keys in the order kind, path, sha256, size, and then version.
QByteArray serialize(std::vector<SealedFile> files) {
    sortByPath(files);
    QByteArray out("{\"files\":[");
    bool first = true;
    for (const SealedFile& file : files) {
        if (!first)
            out.append(',');
        first = false;
        out.append("{\"kind\":");
        appendJsonString(out, kindName(file.kind));
        out.append(",\"path\":");
        appendJsonString(out, file.path.toUtf8());
        out.append(",\"sha256\":");
        appendJsonString(out, file.sha256);
        // The size key is written only for entries that carry a size, so a seal without sizes
        // round-trips unchanged.
        if (file.size) {
            out.append(",\"size\":");
            out.append(QByteArray::number(*file.size));
        }
        out.append('}');
    }
    out.append("],\"version\":1}");
    return out;
}

// Checks structure entry by entry, then serializes again and compares the bytes, so accepted input
// is byte for byte canonical.
std::optional<std::vector<SealedFile>> parse(QByteArrayView bytes) {
    const std::optional<QJsonObject> parsed = parseJsonObject(bytes, kMaxManifestBytes);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& root = *parsed;
    const QJsonValue version = root.value(QLatin1String("version"));
    const QJsonValue entries = root.value(QLatin1String("files"));
    // The version must be the number 1. Spelled "1.0", it passes here but fails the final byte
    // comparison.
    if (root.size() != 2 || !version.isDouble() || version.toDouble() != 1.0 || !entries.isArray())
        return std::nullopt;

    std::vector<SealedFile> files;
    QByteArray previousPath;
    for (const QJsonValue& value : entries.toArray()) {
        std::optional<SealedFile> file = parseEntry(value);
        if (!file)
            return std::nullopt;
        // Strictly increasing: sorted, and no path twice.
        QByteArray path = file->path.toUtf8();
        // For example, the paths "a" then "a", or "b" then "a", are refused.
        if (!files.empty() && !(previousPath < path))
            return std::nullopt;
        previousPath = std::move(path);
        files.push_back(std::move(*file));
    }

    // Anything the JSON reader tolerates but the canonical form does not say
    // the same way (spacing, escapes, number spelling, key order) differs here.
    if (serialize(files) != bytes)
        return std::nullopt;
    return files;
}

namespace {

// Opens the bundle folder and walks it with @p scanner.
Status walkBundle(const QString& bundlePath, Scanner& scanner) {
    // Uses stat rather than lstat because the bundle path itself may be a link; only entries below
    // it are never followed.
    const QByteArray root = QFile::encodeName(bundlePath);
    struct stat info {};
    if (root.isEmpty() || ::stat(root.constData(), &info) != 0) {
        // An empty path is reported as ENOENT rather than passed to stat.
        const int error = root.isEmpty() ? ENOENT : errno;
        return Status::failure(QStringLiteral("%1: %2").arg(bundlePath, errnoText(error)), error);
    }
    if (!S_ISDIR(info.st_mode))
        return Status::failure(bundlePath + QStringLiteral(" is not a folder"));
    UniqueFd folder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        const int error = errno;
        return Status::failure(
            QStringLiteral("cannot read folder %1: %2").arg(bundlePath, errnoText(error)), error);
    }
    return scanner.walk(std::move(folder), QByteArray(), 0);
}

} // namespace

// Walks in hashing mode and sorts the result, so it can be compared with a parsed seal or passed
// to serialize.
Result<std::vector<SealedFile>> scan(const QString& bundlePath) {
    using R = Result<std::vector<SealedFile>>;
    Scanner scanner(true);
    const Status status = walkBundle(bundlePath, scanner);
    if (!status)
        return R::failure(status);
    std::vector<SealedFile> files = scanner.takeFiles();
    sortByPath(files);
    return files;
}

Result<std::vector<SurveyedFile>> survey(const QString& bundlePath) {
    using R = Result<std::vector<SurveyedFile>>;
    Scanner scanner(false);
    const Status status = walkBundle(bundlePath, scanner);
    if (!status)
        return R::failure(status);
    std::vector<SurveyedFile> files = scanner.takeSurvey();
    // Sorts by UTF-8 bytes like scan(), so survey entries line up with seal entries one for one.
    std::sort(files.begin(), files.end(), [](const SurveyedFile& x, const SurveyedFile& y) {
        return x.path.toUtf8() < y.path.toUtf8();
    });
    return files;
}

// Opens each component relative to the previous descriptor with O_NOFOLLOW, so no link on the path
// is followed. For example, kManifestPath opens Contents and _CodeSignature as folders, then
// CodeResources as the file.
Result<std::optional<QByteArray>> readSealFile(const QString& bundlePath,
                                               const char* relativePath) {
    using R = Result<std::optional<QByteArray>>;
    const QList<QByteArray> components = QByteArray(relativePath).split('/');
    UniqueFd current(
        ::open(QFile::encodeName(bundlePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        return R::failure(QStringLiteral("cannot open %1: %2").arg(bundlePath, errnoText(errno)),
                          errno);

    QByteArray walked;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray& component = components.at(i);
        const bool last = i + 1 == components.size();
        walked += (walked.isEmpty() ? QByteArray() : QByteArray("/")) + component;
        const QString shown = QString::fromUtf8(walked);
        // Components before the last must be folders. The last gets O_NONBLOCK so that a FIFO
        // there does not block the open; the fstat below then refuses it.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
        UniqueFd next(::openat(current.get(), component.constData(), flags));
        if (!next.valid()) {
            const int error = errno;
            // A missing file or folder on the way means there is no seal, not an error.
            if (error == ENOENT)
                return std::optional<QByteArray>();
            // O_NOFOLLOW on a link gives ELOOP, and a non-folder where a folder is needed gives
            // ENOTDIR.
            if (error == ELOOP || error == ENOTDIR)
                return R::failure(shown + (last ? QStringLiteral(" is not a regular file")
                                                : QStringLiteral(" is not a folder")));
            return R::failure(QStringLiteral("cannot open %1: %2").arg(shown, errnoText(error)),
                              error);
        }
        current = std::move(next);
        if (!last)
            continue;

        struct stat info {};
        if (::fstat(current.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return R::failure(shown + QStringLiteral(" is not a regular file"));
        // The st_size check refuses an oversized file before reading it; readAll caps the bytes
        // again in case the file grows.
        if (info.st_size > kMaxManifestBytes)
            return R::failure(
                QStringLiteral("%1 is larger than %2 bytes").arg(shown).arg(kMaxManifestBytes));
        Result<QByteArray> bytes = readAll(current.get(), kMaxManifestBytes, shown);
        if (!bytes)
            return R::failure(bytes);
        return std::optional<QByteArray>(std::move(bytes).value());
    }
    return R::failure(QStringLiteral("empty path"));
}

// Hashes link targets, giving the same lowercase hex form that hashFile gives for files.
QByteArray sha256Hex(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace velto::platform::CodeResources
