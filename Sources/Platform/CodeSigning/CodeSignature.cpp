/*
 * Seals bundles with a manifest of their files, can sign that manifest with a detached CMS
 * signature, and checks both. Reading goes through readSeal, which returns the manifest bytes and
 * the file list parsed from them, kept in UTF-8 byte order that file() and describeDifference rely
 * on. check compares that list first with a cheap lstat survey, then with a full hashing scan, and
 * only then verifies any signature over the same manifest bytes. Signing builds the manifest
 * before touching the disk, rejects links where the seal goes, and writes the seal files through
 * QSaveFile.
 */
#include "CodeSigning/CodeSignature.h"

#include "CodeSigning/CmsLibrary.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform {
namespace {

// Replaces each character Qt classes as a control (tab, line break, escape) with a space, so a
// path or certificate name cannot split a one-line reason; other invisible characters are left as
// they are.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

// Walks both lists in step, assuming each is sorted by UTF-8 bytes, and names the first
// disagreement. A path only in sealed is missing and a path only in present was added; for equal
// paths, kind, recorded size and digest are compared in that order. Example: sealed [a, c] and
// present [a, b, c] match at a, then b sorts before c, giving "b was added after sealing".
QString describeDifference(const std::vector<SealedFile>& sealed,
                           const std::vector<SealedFile>& present) {
    const auto shown = [](const QString& path) { return oneLine(path); };
    auto a = sealed.begin();
    auto b = present.begin();
    while (a != sealed.end() || b != present.end()) {
        if (b == present.end() || (a != sealed.end() && a->path.toUtf8() < b->path.toUtf8()))
            return shown(a->path) + QStringLiteral(" is missing");
        if (a == sealed.end() || b->path.toUtf8() < a->path.toUtf8())
            return shown(b->path) + QStringLiteral(" was added after sealing");
        if (a->kind != b->kind)
            return shown(a->path) + QStringLiteral(" changed kind after sealing");
        // Size counts only when the seal recorded one; an empty optional skips this test.
        if (a->size && a->size != b->size)
            return shown(a->path) + QStringLiteral(" changed size after sealing");
        if (a->sha256 != b->sha256)
            return shown(a->path) + QStringLiteral(" was modified after sealing");
        ++a;
        ++b;
    }
    // Reached when every path, kind, recorded size and digest agreed even though the caller found
    // the lists unequal.
    return QStringLiteral("the seal does not match the files");
}

// The CMS check, from the library that brings OpenSSL, loaded only now.
Result<CmsSignature::Signer> checkSignature(const QByteArray& manifest, const QByteArray& der) {
    using R = Result<CmsSignature::Signer>;
    // Fails here with the library's own error when the CMS library cannot be loaded.
    const Result<const CmsSignature::Api*> cms = CmsLibrary::api();
    if (!cms)
        return R::failure(cms.error());
    Result<CmsSignature::Signer> signer = cms.value()->check(manifest, der);
    if (!signer)
        return signer;
    CmsSignature::Signer checked = std::move(signer).value();
    // The identity is flattened before it reaches any message or VerifiedBundle; an absent
    // identity stays absent.
    if (checked.identity)
        checked.identity = oneLine(*checked.identity);
    return checked;
}
// Contents/ and Contents/_CodeSignature/ must be real folders and the seal files
// regular ones: writing through a link would put the seal somewhere the check
// never looks, or overwrite a file outside the bundle.
Status prepareSignatureFolder(const QString& bundlePath) {
    // lstat does not follow links, so a symbolic link is seen as a link and not as its target. The
    // errno is returned so that a missing entry (ENOENT) can be told apart from other failures.
    const auto inspect = [&](const QString& relative, struct stat& info) -> int {
        const QString path = bundlePath + QLatin1Char('/') + relative;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            return 0;
        return errno;
    };
    const auto failedToInspect = [](const QString& relative, int error) {
        return Status::failure(QStringLiteral("cannot inspect %1: %2")
                                   .arg(relative, QString::fromLocal8Bit(std::strerror(error))));
    };
    // Contents is checked or created before the signature folder because QDir::mkdir makes one
    // level only, and the inner folder needs its parent.
    for (const QString& relative :
         {QStringLiteral("Contents"), QString::fromLatin1(CodeResources::kSignatureFolder)}) {
        struct stat info {};
        const int error = inspect(relative, info);
        if (error == 0) {
            if (!S_ISDIR(info.st_mode))
                return Status::failure(relative + QStringLiteral(" is not a folder"));
        } else if (error != ENOENT) {
            return failedToInspect(relative, error);
        } else if (!QDir(bundlePath).mkdir(relative)) {
            return Status::failure(QStringLiteral("cannot create %1").arg(relative));
        }
    }
    // The seal files may be absent, since writing creates them, but anything already at their
    // paths must be a regular file.
    for (const char* file : {CodeResources::kManifestPath, CodeResources::kSignaturePath}) {
        const QString relative = QLatin1String(file);
        struct stat info {};
        const int error = inspect(relative, info);
        if (error == 0 && !S_ISREG(info.st_mode))
            return Status::failure(relative + QStringLiteral(" is not a regular file"));
        if (error != 0 && error != ENOENT)
            return failedToInspect(relative, error);
    }
    return Done{};
}

Status writeSealFile(const QString& bundlePath, const char* relativePath, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and commit() replaces the target in one step, so a
    // failure leaves the earlier file untouched. A short write is caught by comparing the byte
    // count.
    QSaveFile file(bundlePath + QLatin1Char('/') + QLatin1String(relativePath));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(QStringLiteral("cannot write %1: %2")
                                   .arg(QLatin1String(relativePath), file.errorString()));
    return Done{};
}

Status removeSignature(const QString& bundlePath) {
    const QString path =
        bundlePath + QLatin1Char('/') + QLatin1String(CodeResources::kSignaturePath);
    // An absent signature counts as removed, so signing ad hoc twice in a row succeeds.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return Done{};
    // errno is copied before any Qt call that could change it.
    const int error = errno;
    return Status::failure(QStringLiteral("cannot remove %1: %2")
                               .arg(QLatin1String(CodeResources::kSignaturePath),
                                    QString::fromLocal8Bit(std::strerror(error))));
}

Result<QByteArray> sealNow(const QString& bundlePath) {
    using R = Result<QByteArray>;
    // Every file is read and hashed here, but nothing is written, so a failure leaves the bundle
    // as it was.
    Result<std::vector<SealedFile>> files = CodeResources::scan(bundlePath);
    if (!files)
        return R::failure(files);
    QByteArray manifest = CodeResources::serialize(std::move(files).value());
    // An oversized manifest is refused before any file is written, so it never replaces an
    // existing seal.
    if (manifest.size() > CodeResources::kMaxManifestBytes)
        return R::failure(QStringLiteral("the seal would be larger than %1 bytes")
                              .arg(CodeResources::kMaxManifestBytes));
    return manifest;
}

// The manifest bytes and what they list, without looking at the files yet.
Result<VerifiedBundle> readSeal(const QString& bundlePath) {
    using R = Result<VerifiedBundle>;
    // A read error comes back as a failure, an absent file as an empty optional; only the absent
    // case is reported as not sealed.
    Result<std::optional<QByteArray>> bytes =
        CodeResources::readSealFile(bundlePath, CodeResources::kManifestPath);
    if (!bytes)
        return R::failure(bytes);
    if (!bytes.value())
        return R::failure(QStringLiteral("not sealed: %1 is missing")
                              .arg(QLatin1String(CodeResources::kManifestPath)));
    VerifiedBundle seal;
    // The list is parsed from exactly the stored bytes, so a later digest of manifest names the
    // same list that was checked.
    seal.manifest = std::move(*std::move(bytes).value());
    std::optional<std::vector<SealedFile>> files = CodeResources::parse(seal.manifest);
    if (!files)
        return R::failure(QStringLiteral("the seal %1 is malformed")
                              .arg(QLatin1String(CodeResources::kManifestPath)));
    seal.files = std::move(*files);
    return seal;
}

} // namespace

QString VerifiedBundle::uniqueIdentifier() const {
    return QString::fromLatin1(CodeResources::sha256Hex(manifest));
}

const SealedFile* VerifiedBundle::file(const QString& relativePath) const {
    // Binary search that needs files sorted by UTF-8 bytes. lower_bound returns the first entry
    // not less than the key; if that is the end or a different path, the path is not sealed.
    const QByteArray key = relativePath.toUtf8();
    const auto found = std::lower_bound(
        files.begin(), files.end(), key,
        [](const SealedFile& entry, const QByteArray& k) { return entry.path.toUtf8() < k; });
    if (found == files.end() || found->path != relativePath)
        return nullptr;
    return &*found;
}

namespace CodeSignature {

// Goes through readSeal so that only bytes that parse as a seal are returned; the parsed list is
// dropped.
Result<QByteArray> readManifest(const QString& bundlePath) {
    Result<VerifiedBundle> seal = readSeal(bundlePath);
    if (!seal)
        return Result<QByteArray>::failure(seal);
    return std::move(seal).value().manifest;
}

Result<VerifiedBundle> check(const QString& bundlePath) {
    using R = Result<VerifiedBundle>;
    Result<VerifiedBundle> seal = readSeal(bundlePath);
    if (!seal)
        return seal;
    VerifiedBundle bundle = std::move(seal).value();

    // The cheap look first: which files there are, of what kind and size, from
    // lstat alone, within the caps. A bundle that fails here is never hashed.
    const Result<std::vector<SurveyedFile>> surveyed = CodeResources::survey(bundlePath);
    if (!surveyed)
        return R::failure(surveyed);
    std::vector<SealedFile> listed;
    listed.reserve(surveyed.value().size());
    // Each surveyed file borrows the sealed digest, and takes a size only where the seal has one,
    // so the comparison below tests just paths, kinds and recorded sizes. A file the seal does not
    // list gets an empty digest but is caught by its path anyway.
    for (const SurveyedFile& entry : surveyed.value()) {
        const SealedFile* sealed = bundle.file(entry.path);
        listed.push_back({entry.path, entry.kind, sealed ? sealed->sha256 : QByteArray(),
                          sealed && sealed->size ? std::optional(entry.size) : std::nullopt});
    }
    if (listed != bundle.files)
        return R::failure(describeDifference(bundle.files, listed));

    // Only once the survey has matched is every file read and hashed.
    Result<std::vector<SealedFile>> present = CodeResources::scan(bundlePath);
    if (!present)
        return R::failure(present);
    std::vector<SealedFile> hashed = std::move(present).value();
    // A seal made before sizes were recorded is held to its digests alone.
    for (SealedFile& entry : hashed) {
        if (const SealedFile* sealed = bundle.file(entry.path); sealed && !sealed->size)
            entry.size.reset();
    }
    // The full comparison: the digests from this scan must equal the sealed ones.
    if (hashed != bundle.files)
        return R::failure(describeDifference(bundle.files, hashed));

    const Result<std::optional<QByteArray>> signature =
        CodeResources::readSealFile(bundlePath, CodeResources::kSignaturePath);
    if (!signature)
        return R::failure(signature);
    // Without a signature file the bundle is ad hoc, so signerIdentity stays absent and
    // signerFingerprint empty. The signature is checked only after the files match, over those
    // same manifest bytes.
    if (signature.value()) {
        const Result<CmsSignature::Signer> signer =
            checkSignature(bundle.manifest, *signature.value());
        if (!signer)
            return R::failure(signer.error());
        bundle.signerIdentity = signer->identity;
        bundle.signerFingerprint = signer->certificateSha256;
    }
    return bundle;
}

// Only lstat data go in, so equal results mean no surveyed file changed kind, size, modification
// time or inode, and no contents are read.
std::optional<QByteArray> stateFingerprint(const QString& bundlePath) {
    const Result<std::vector<SurveyedFile>> surveyed = CodeResources::survey(bundlePath);
    if (!surveyed)
        return std::nullopt;
    QByteArray state;
    const auto append = [&state](const QByteArray& path, int kind, qint64 size, qint64 modified,
                                 quint64 inode) {
        // Each entry is one line: the path, a NUL, then kind, size, modification time in
        // nanoseconds and inode, separated by spaces.
        state += path + '\0' + QByteArray::number(kind) + ' ' + QByteArray::number(size) + ' ' +
                 QByteArray::number(modified) + ' ' + QByteArray::number(inode) + '\n';
    };
    for (const SurveyedFile& entry : surveyed.value())
        append(entry.path.toUtf8(), static_cast<int>(entry.kind), entry.size,
               entry.modifiedNanoseconds, entry.inode);
    // The seal files are added from lstat too. A missing one is written as kind -1 with zeros, so
    // adding or removing a signature changes the result.
    for (const char* sealFile : {CodeResources::kManifestPath, CodeResources::kSignaturePath}) {
        struct stat info {};
        const QByteArray path =
            QFile::encodeName(bundlePath + QLatin1Char('/') + QLatin1String(sealFile));
        // The time is whole nanoseconds: 2 s and 5 ns give 2000000005.
        if (::lstat(path.constData(), &info) == 0)
            append(sealFile, static_cast<int>(info.st_mode & S_IFMT), info.st_size,
                   info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                   static_cast<quint64>(info.st_ino));
        else
            append(sealFile, -1, 0, 0, 0);
    }
    return state;
}

// The same as check, with the failure reason dropped.
std::optional<VerifiedBundle> verify(const QString& bundlePath) {
    Result<VerifiedBundle> result = check(bundlePath);
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

// Reads only the manifest and the signature file; the bundle's files are not compared with the
// seal here.
QString signingIdentity(const QString& bundlePath) {
    const QString unknown = QString::fromUtf8(kUnknownIdentity);
    const QString adHoc = QString::fromUtf8(kAdHocIdentity);
    const Result<QByteArray> manifest = readManifest(bundlePath);
    if (!manifest)
        return unknown;
    const Result<std::optional<QByteArray>> signature =
        CodeResources::readSealFile(bundlePath, CodeResources::kSignaturePath);
    if (!signature)
        return unknown;
    // No signature file gives the ad-hoc text, as does a signature that verifies but carries no
    // identity.
    if (!signature.value())
        return adHoc;
    const Result<CmsSignature::Signer> signer =
        checkSignature(manifest.value(), *signature.value());
    // A signature that does not verify gives unknown, not the ad-hoc text.
    if (!signer)
        return unknown;
    return signer->identity.value_or(adHoc);
}

// The same digest as VerifiedBundle::uniqueIdentifier, taken from any well-formed manifest without
// checking the files.
std::optional<QString> uniqueIdentifier(const QString& bundlePath) {
    const Result<QByteArray> manifest = readManifest(bundlePath);
    if (!manifest)
        return std::nullopt;
    return QString::fromLatin1(CodeResources::sha256Hex(manifest.value()));
}

Status signAdHoc(const QString& bundlePath) {
    // The manifest is built and size-checked before the folder is touched, so a failing scan
    // leaves any earlier seal in place.
    const Result<QByteArray> manifest = sealNow(bundlePath);
    if (!manifest)
        return Status::failure(manifest);
    if (const Status folder = prepareSignatureFolder(bundlePath); !folder)
        return folder;
    // The old signature goes first: a seal left without it is at worst ad hoc,
    // never one that an old signature claims.
    if (const Status removed = removeSignature(bundlePath); !removed)
        return removed;
    // The manifest is written last; if this write fails, the previous manifest stays, now without
    // a signature.
    return writeSealFile(bundlePath, CodeResources::kManifestPath, manifest.value());
}

Status signWithIdentity(const QString& bundlePath, const QString& certificatePemPath,
                        const QString& privateKeyPemPath) {
    // Loading the CMS library first means a missing library fails before the bundle is scanned.
    const Result<const CmsSignature::Api*> cms = CmsLibrary::api();
    if (!cms)
        return Status::failure(cms.error());
    const Result<QByteArray> manifest = sealNow(bundlePath);
    if (!manifest)
        return Status::failure(manifest);
    // Signing happens before anything on disk changes, so a bad certificate or key leaves the
    // earlier seal intact.
    const Result<QByteArray> signature =
        cms.value()->sign(manifest.value(), certificatePemPath, privateKeyPemPath);
    if (!signature)
        return Status::failure(signature);
    if (const Status folder = prepareSignatureFolder(bundlePath); !folder)
        return folder;
    // The manifest is written before the signature. If the second write fails, the new manifest
    // sits beside whatever signature file was there before.
    if (const Status written =
            writeSealFile(bundlePath, CodeResources::kManifestPath, manifest.value());
        !written)
        return written;
    return writeSealFile(bundlePath, CodeResources::kSignaturePath, signature.value());
}

} // namespace CodeSignature
} // namespace velto::platform
