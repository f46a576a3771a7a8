#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace velto::platform {

/// One entry of a bundle's seal: a regular file or a symbolic link inside the bundle.
struct SealedFile {
    enum class Kind { File, Symlink };

    QString path; ///< relative to the bundle folder, '/'-separated, e.g. "Contents/Info.json"
    Kind kind = Kind::File;
    QByteArray sha256; ///< lowercase hex of the file content, or of the link target text
    /// Bytes of a regular file; absent for links and in seals written before sizes were
    /// recorded, where only the caps bound the size.
    std::optional<qint64> size;

    friend bool operator==(const SealedFile&, const SealedFile&) = default;
};

/// What a survey of a bundle sees of one entry, without reading it.
struct SurveyedFile {
    QString path;
    SealedFile::Kind kind = SealedFile::Kind::File;
    qint64 size = 0; ///< bytes of a file, or of a link's target text
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;

    friend bool operator==(const SurveyedFile&, const SurveyedFile&) = default;
};

/**
 * The seal of a bundle: Contents/_CodeSignature/CodeResources, a canonical JSON
 * manifest of every file and symbolic link under the bundle except the
 * _CodeSignature folder itself, sorted by path.
 *
 * The canonical form is compact JSON with keys in this order and entries sorted
 * by the bytes of their UTF-8 paths:
 * {"files":[{"kind":"file","path":"Contents/Info.json","sha256":"<64 hex>","size":42}],"version":1}
 * A file's "size" is a plain decimal integer; links have none, and seals made
 * before sizes were recorded have none on any entry.
 */
namespace CodeResources {

inline constexpr const char* kSignatureFolder = "Contents/_CodeSignature";
inline constexpr const char* kManifestPath = "Contents/_CodeSignature/CodeResources";
inline constexpr const char* kSignaturePath = "Contents/_CodeSignature/CodeSignature";
/// Seals and signatures larger than this are refused unread.
inline constexpr qint64 kMaxManifestBytes = 4 * 1024 * 1024;
/// A bundle whose files hold more than this many bytes in all is refused before any is read:
/// the cap of one shared object applies to the whole bundle.
inline constexpr qint64 kMaxBundleBytes = 512LL * 1024 * 1024;
/// A bundle with more files, links and folders than this is refused.
inline constexpr qsizetype kMaxBundleEntries = 10000;

/// The canonical bytes for @p files (sorted by path by this function).
QByteArray serialize(std::vector<SealedFile> files);

/**
 * Parses manifest bytes; absent for anything that is not a well-formed canonical
 * manifest: other spacing, key order or escapes, unsorted or duplicate paths,
 * paths that are absolute, have empty, "." or ".." components or lie in the
 * signature folder, digests that are not 64 lowercase hex digits, sizes on links
 * or sizes that are not whole numbers from 0 to kMaxBundleBytes, or more than
 * kMaxManifestBytes.
 */
std::optional<std::vector<SealedFile>> parse(QByteArrayView bytes);

/**
 * Walks @p bundlePath and seals what is there now, sorted by path, each file
 * with its size: the bytes that were hashed. Fails, with a
 * one-line reason, on links that are absolute, contain "..", or lead into a
 * signature folder, devices, FIFOs, sockets, names that are not UTF-8,
 * unreadable folders or files, on a bundle that is not a folder, and on one
 * over kMaxBundleBytes or kMaxBundleEntries, before anything is hashed. Links are
 * never followed; the bundle path itself may be one.
 */
Result<std::vector<SealedFile>> scan(const QString& bundlePath);

/**
 * What scan() would seal, from lstat alone: every file and link with its
 * kind, size, modification time and inode, sorted by path; nothing is read.
 * Fails as scan() does, and on the same caps, but quickly.
 */
Result<std::vector<SurveyedFile>> survey(const QString& bundlePath);

/**
 * Reads @p relativePath (kManifestPath or kSignaturePath) under @p bundlePath
 * without following links on the way. Absent when the file does not exist; a
 * failure when it or a folder above it is not what it should be, it cannot be
 * read, or it holds more than kMaxManifestBytes.
 */
Result<std::optional<QByteArray>> readSealFile(const QString& bundlePath, const char* relativePath);

/// Lowercase hex SHA-256 of @p bytes.
QByteArray sha256Hex(QByteArrayView bytes);

} // namespace CodeResources
} // namespace velto::platform
