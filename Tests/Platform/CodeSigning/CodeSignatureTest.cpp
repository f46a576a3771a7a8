/*
 * Exercises CodeSignature on sample bundles: ad hoc sealing, signing with a certificate and key,
 * verification, and the signer name and unique identifier read back from a bundle. The
 * SignedBundle fixture gives each test a fresh bundle. Its helpers resolve paths inside the bundle
 * and sign it. whyInvalid takes the reason check() gives and also requires verify() to fail. Most
 * tests seal the bundle, then change a file, the seal or the signature, and compare the exact
 * reason text. Others check that signing refuses symlinks and writes nothing when an identity is
 * bad.
 */
#include "CodeSigning/CodeSignature.h"

#include "SigningFixtures.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform {
namespace {

using test::makeSampleBundle;
using test::makeSelfSignedIdentity;
using test::readFile;
using test::TestIdentity;
using test::writeFile;

// kAdHoc is what signingIdentity reports for a seal with no signer; kUnknown is what it reports
// when no seal or signature can be read.
const QString kAdHoc = QString::fromUtf8(CodeSignature::kAdHocIdentity);
const QString kUnknown = QString::fromUtf8(CodeSignature::kUnknownIdentity);
const QString kSigner = QStringLiteral("Velto Test Signer");

// Each call makes a new key and self-signed certificate in a new folder, so two calls give
// different identities even with the same common name.
TestIdentity signer(const QString& commonName = kSigner) {
    return makeSelfSignedIdentity({{QStringLiteral("CN"), commonName}});
}

struct SignedBundle : testing::Test {
    // Built once per test; AnyChangeAfterSealingInvalidates reassigns it so each case starts from
    // an unsealed copy.
    QString bundle = makeSampleBundle();

    // Joins with '/' and does no normalising, so the relative path must not start with a slash.
    QString path(const char* relative) const {
        return bundle + QLatin1Char('/') + QLatin1String(relative);
    }
    QString manifestPath() const { return path(CodeResources::kManifestPath); }
    QString signaturePath() const { return path(CodeResources::kSignaturePath); }

    void signAdHoc() {
        const Status status = CodeSignature::signAdHoc(bundle);
        ASSERT_TRUE(status) << status.error().toStdString();
    }
    void signWith(const TestIdentity& identity) {
        const Status status =
            CodeSignature::signWithIdentity(bundle, identity.certificatePath, identity.keyPath);
        ASSERT_TRUE(status) << status.error().toStdString();
    }
    // Requires both check() and verify() to reject the bundle. If check() unexpectedly succeeds,
    // it returns an empty string, so a caller comparing the reason fails too.
    QString whyInvalid() const {
        const Result<VerifiedBundle> result = CodeSignature::check(bundle);
        EXPECT_FALSE(result) << "the bundle should be invalid";
        EXPECT_FALSE(CodeSignature::verify(bundle));
        return result ? QString() : result.error();
    }
};

// --- ad hoc -----------------------------------------------------------------

TEST_F(SignedBundle, AdHocSealVerifiesAndDescribesItsFiles) {
    // An ad hoc seal writes only the manifest; it has no signature file and no signer.
    signAdHoc();
    const std::optional<VerifiedBundle> verified = CodeSignature::verify(bundle);
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->manifest, readFile(manifestPath()));
    EXPECT_FALSE(verified->signerIdentity);
    EXPECT_EQ(CodeSignature::signingIdentity(bundle), kAdHoc);

    // What the loader compares the bytes it maps against.
    const SealedFile* module = verified->file(QStringLiteral("Contents/Linux/libSample.so"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->sha256,
              CodeResources::sha256Hex(readFile(path("Contents/Linux/libSample.so"))));
    EXPECT_EQ(module->size, readFile(path("Contents/Linux/libSample.so")).size());
    // The symlink is recorded as a link of its own and is not followed, while folders and the
    // manifest itself have no entries (null).
    ASSERT_NE(verified->file(QStringLiteral("Contents/Linux/current")), nullptr);
    EXPECT_EQ(verified->file(QStringLiteral("Contents/Linux/current"))->kind,
              SealedFile::Kind::Symlink);
    EXPECT_EQ(verified->file(QStringLiteral("Contents/Linux")), nullptr);
    EXPECT_EQ(verified->file(QStringLiteral("Contents/_CodeSignature/CodeResources")), nullptr);

    // The unique identifier is the SHA-256 of the manifest bytes as 64 lowercase hex characters,
    // so it depends only on what was sealed.
    const QString unique = QString::fromLatin1(CodeResources::sha256Hex(readFile(manifestPath())));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(unique).hasMatch());
    EXPECT_EQ(verified->uniqueIdentifier(), unique);
    EXPECT_EQ(CodeSignature::uniqueIdentifier(bundle), unique);
}

// Each case seals a fresh bundle, confirms it verifies, applies one change and expects this exact
// reason.
TEST_F(SignedBundle, AnyChangeAfterSealingInvalidates) {
    const QList<QPair<QString, std::function<void(SignedBundle&)>>> changes = {
        {QStringLiteral("Contents/Linux/libSample.so was modified after sealing"),
         [](SignedBundle& b) {
             QByteArray bytes = readFile(b.path("Contents/Linux/libSample.so"));
             // Flipping one bit keeps the length, so the size still matches and only the digest
             // can report "modified".
             bytes[5] = char(bytes[5] ^ 1);
             writeFile(b.path("Contents/Linux/libSample.so"), bytes);
         }},
        {QStringLiteral("Contents/Linux/libSample.so changed size after sealing"),
         [](SignedBundle& b) {
             // Appending one byte gives the "changed size" reason instead of "modified".
             writeFile(b.path("Contents/Linux/libSample.so"),
                       readFile(b.path("Contents/Linux/libSample.so")) + 'x');
         }},
        {QStringLiteral("Contents/Linux/extra.so was added after sealing"),
         [](SignedBundle& b) { writeFile(b.path("Contents/Linux/extra.so"), "x"); }},
        {QStringLiteral("Contents/Resources/icon.svg is missing"),
         [](SignedBundle& b) { QFile::remove(b.path("Contents/Resources/icon.svg")); }},
        {QStringLiteral("Contents/Linux/current changed kind after sealing"),
         [](SignedBundle& b) {
             // A regular file now stands where the link was, which is reported as a change of
             // kind.
             QFile::remove(b.path("Contents/Linux/current"));
             writeFile(b.path("Contents/Linux/current"), "libSample.so");
         }},
        {QStringLiteral("Contents/Linux/current was modified after sealing"),
         [](SignedBundle& b) {
             // Still a link, but with another target, so the link's recorded target is what
             // differs.
             QFile::remove(b.path("Contents/Linux/current"));
             QFile::link(QStringLiteral("libOther.so"), b.path("Contents/Linux/current"));
         }},
        {QStringLiteral("not sealed: Contents/_CodeSignature/CodeResources is missing"),
         [](SignedBundle& b) { QFile::remove(b.manifestPath()); }},
        {QStringLiteral("the seal Contents/_CodeSignature/CodeResources is malformed"),
         [](SignedBundle& b) { writeFile(b.manifestPath(), readFile(b.manifestPath()) + ' '); }},
    };
    for (const auto& [reason, change] : changes) {
        bundle = makeSampleBundle();
        signAdHoc();
        ASSERT_TRUE(CodeSignature::verify(bundle));
        change(*this);
        EXPECT_EQ(whyInvalid(), reason);
    }
}

// Seals made before sizes were recorded: the digests alone decide.
TEST_F(SignedBundle, SealWithoutSizesStillVerifies) {
    // Strips every ,"size":N pair from the manifest, leaving only digests.
    signAdHoc();
    const QByteArray sized = readFile(manifestPath());
    const QByteArray unsized = QString::fromLatin1(sized)
                                   .remove(QRegularExpression(QStringLiteral(",\"size\":\\d+")))
                                   .toLatin1();
    // Guards against the pattern matching nothing, which would make the rest of the test prove
    // nothing.
    ASSERT_NE(unsized, sized);
    writeFile(manifestPath(), unsized);
    const std::optional<VerifiedBundle> verified = CodeSignature::verify(bundle);
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->manifest, unsized);
    // With no size recorded, the entry's size is empty.
    EXPECT_FALSE(verified->file(QStringLiteral("Contents/Linux/libSample.so"))->size);

    // One extra byte is now reported as "modified" rather than "changed size", because there is no
    // recorded size to compare.
    writeFile(path("Contents/Linux/libSample.so"),
              readFile(path("Contents/Linux/libSample.so")) + 'x');
    EXPECT_EQ(whyInvalid(),
              QStringLiteral("Contents/Linux/libSample.so was modified after sealing"));
}

// Run unprivileged: as root every file can be read.
TEST_F(SignedBundle, RefusesAResizedFileWithoutReadingIt) {
    // chmod 0 does not stop root from reading, so the "cannot read" case could not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    signAdHoc();
    const QString module = path("Contents/Linux/libSample.so");
    const QByteArray original = readFile(module);
    // ASSERT_EQ inside the lambda returns only from the lambda, so a failed chmod still lets the
    // test go on.
    const auto replaceUnreadable = [&](const QByteArray& bytes) {
        QFile::remove(module);
        writeFile(module, bytes);
        ASSERT_EQ(::chmod(QFile::encodeName(module).constData(), 0), 0);
    };

    // Same size: the check has to read the file, and cannot.
    replaceUnreadable(QByteArray(original.size(), 'x'));
    // Only the prefix is checked; the rest carries the system's error text.
    EXPECT_TRUE(
        whyInvalid().startsWith(QStringLiteral("cannot read Contents/Linux/libSample.so: ")));

    // Another size: refused from lstat alone, before anything is opened.
    replaceUnreadable(QByteArray(original.size() + 1, 'x'));
    EXPECT_EQ(whyInvalid(),
              QStringLiteral("Contents/Linux/libSample.so changed size after sealing"));
    ::chmod(QFile::encodeName(module).constData(), 0600);
}

// An unsealed bundle has neither a signer nor an identifier.
TEST_F(SignedBundle, WithoutAReadableSealThereIsNoIdentity) {
    EXPECT_EQ(CodeSignature::signingIdentity(bundle), kUnknown);
    EXPECT_FALSE(CodeSignature::uniqueIdentifier(bundle));
    signAdHoc();
    // A manifest that parses but lists no files still gives no identity and no identifier.
    writeFile(manifestPath(), "{\"files\":[]}");
    EXPECT_EQ(CodeSignature::signingIdentity(bundle), kUnknown);
    EXPECT_FALSE(CodeSignature::uniqueIdentifier(bundle));
}

// The manifest path, and then the whole signature folder, are made symlinks to files outside the
// bundle. Signing must refuse both and leave the outside files as they were.
TEST_F(SignedBundle, NeverWritesThroughLinks) {
    const QString outside = test::makeTempFolder(QStringLiteral("elsewhere"));
    writeFile(outside + QStringLiteral("/victim"), "keep me");
    ASSERT_TRUE(QDir().mkpath(path(CodeResources::kSignatureFolder)));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim"), manifestPath()));
    Status status = CodeSignature::signAdHoc(bundle);
    EXPECT_EQ(status.error(),
              QStringLiteral("Contents/_CodeSignature/CodeResources is not a regular file"));
    EXPECT_EQ(readFile(outside + QStringLiteral("/victim")), QByteArray("keep me"));

    // Removes the folder holding the symlinked manifest before the folder itself is replaced by a
    // link.
    ASSERT_TRUE(QDir(path(CodeResources::kSignatureFolder)).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, path(CodeResources::kSignatureFolder)));
    status = CodeSignature::signAdHoc(bundle);
    EXPECT_EQ(status.error(), QStringLiteral("Contents/_CodeSignature is not a folder"));
    // Only the victim is in the outside folder, so no manifest was created through the linked
    // folder.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("victim")});
}

// --- signed with an identity ------------------------------------------------

TEST_F(SignedBundle, IdentitySignatureNamesTheSignerAndKeepsTheBuildIdentifier) {
    const TestIdentity identity = signer();
    signWith(identity);
    // Signing with an identity writes a signature file next to the manifest.
    ASSERT_TRUE(QFile::exists(signaturePath()));
    const Result<VerifiedBundle> verified = CodeSignature::check(bundle);
    ASSERT_TRUE(verified) << verified.error().toStdString();
    // The signer name here is the certificate's common name.
    EXPECT_EQ(verified->signerIdentity, kSigner);
    EXPECT_EQ(CodeSignature::signingIdentity(bundle), kSigner);

    // Signing the same files again, at another signing time, keeps the identifier.
    const std::optional<QString> first = CodeSignature::uniqueIdentifier(bundle);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 64);
    // The identifier comes from the manifest, not from the signature, so a new signing time leaves
    // it unchanged.
    signWith(identity);
    EXPECT_EQ(CodeSignature::uniqueIdentifier(bundle), first);

    // Changing a sealed file changes the manifest and so the identifier, while the new signature
    // still verifies.
    writeFile(path("Contents/Resources/icon.svg"), "<svg version=\"2\"/>");
    signWith(identity);
    EXPECT_TRUE(CodeSignature::verify(bundle));
    EXPECT_NE(CodeSignature::uniqueIdentifier(bundle), first);

    // Resealing ad hoc drops the signature and its signer.
    signAdHoc();
    // An ad hoc reseal deletes the signature file, so the bundle reports kAdHoc again.
    EXPECT_FALSE(QFile::exists(signaturePath()));
    EXPECT_EQ(CodeSignature::signingIdentity(bundle), kAdHoc);
}

// Expected names per subject: the CN alone when there is one; without a CN, a one-line "C = DE, O
// = …" summary that keeps non-ASCII text. A newline in a name becomes a space. An empty subject
// gives kAdHoc.
TEST_F(SignedBundle, SignerIdentityIsTheSubjectSummaryOnOneLine) {
    using test::SubjectEntries;
    const QList<QPair<SubjectEntries, QString>> cases = {
        {{{QStringLiteral("O"), QStringLiteral("Velto Labs")}, {QStringLiteral("CN"), kSigner}},
         kSigner},
        {{{QStringLiteral("C"), QStringLiteral("DE")},
          {QStringLiteral("O"), QStringLiteral("Velto Labs \u00c4")}},
         QStringLiteral("C = DE, O = Velto Labs \u00c4")},
        {{{QStringLiteral("CN"), QStringLiteral("Evil\nSMOKE_TEST_LINE")}},
         QStringLiteral("Evil SMOKE_TEST_LINE")},
        {{}, kAdHoc},
    };
    for (const auto& [subject, expected] : cases) {
        // Signs the same bundle over again; each run replaces the previous signature.
        signWith(makeSelfSignedIdentity(subject));
        ASSERT_TRUE(CodeSignature::verify(bundle));
        EXPECT_EQ(CodeSignature::signingIdentity(bundle), expected);
    }
}

TEST_F(SignedBundle, CarriesTheChainAndNamesTheLeaf) {
    const TestIdentity leaf = signer();
    // Appends a second self-signed certificate after the leaf in the certificate file, so the file
    // holds a chain of two.
    writeFile(leaf.certificatePath,
              readFile(leaf.certificatePath) +
                  readFile(signer(QStringLiteral("Velto Test Root")).certificatePath));
    signWith(leaf);
    // The signer is named from the first certificate in the file, not the appended one.
    EXPECT_EQ(CodeSignature::signingIdentity(bundle), kSigner);

    const QByteArray der = readFile(signaturePath());
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_CMS_ContentInfo moves the cursor past the parsed bytes; the original array keeps the
    // data alive.
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, der.size());
    ASSERT_NE(cms, nullptr);
    // CMS_get1_certs returns new references, which sk_X509_pop_free with X509_free releases.
    STACK_OF(X509)* certificates = CMS_get1_certs(cms);
    EXPECT_EQ(sk_X509_num(certificates), 2);
    // Detached: the signature does not embed the content it signs.
    EXPECT_TRUE(CMS_is_detached(cms));
    sk_X509_pop_free(certificates, X509_free);
    CMS_ContentInfo_free(cms);
}

TEST_F(SignedBundle, SignatureThatDoesNotCheckOutInvalidates) {
    signWith(signer());
    const QByteArray good = readFile(signaturePath());
    QByteArray flipped = good;
    // Flips one bit near the end of the DER while keeping its length.
    flipped[flipped.size() - 10] = char(flipped[flipped.size() - 10] ^ 0x40);

    // The cases are a flipped bit, the first half only, one trailing byte and an empty file. Each
    // must be refused with a reason starting "the signature ".
    for (const QByteArray& bad : {flipped, good.left(good.size() / 2), good + "x", QByteArray()}) {
        writeFile(signaturePath(), bad);
        EXPECT_TRUE(whyInvalid().startsWith(QStringLiteral("the signature ")))
            << whyInvalid().toStdString();
        // A signature that cannot be checked names no signer, not even kAdHoc.
        EXPECT_EQ(CodeSignature::signingIdentity(bundle), kUnknown);
        // The seal is intact, so the build still has its identifier.
        EXPECT_TRUE(CodeSignature::uniqueIdentifier(bundle));
    }

    // Someone swaps the module and rewrites the seal to match, keeping the signature.
    writeFile(path("Contents/Linux/libSample.so"), "injected");
    // The ad hoc reseal deletes the signature, so the old signature is written back afterward to
    // pair it with the new seal.
    signAdHoc();
    writeFile(signaturePath(), good);
    EXPECT_TRUE(whyInvalid().startsWith(QStringLiteral("the signature does not match the seal")));
}

TEST_F(SignedBundle, SigningFailsCleanlyOnBadIdentities) {
    signAdHoc();
    const QByteArray seal = readFile(manifestPath());
    // Info.json changes after sealing, so any signing that got as far as writing would produce a
    // different seal; an unchanged seal shows that each failure wrote nothing.
    writeFile(path("Contents/Info.json"), "{\"changed\": true}");

    const TestIdentity mine = signer();
    const TestIdentity theirs = signer(QStringLiteral("Someone Else"));
    const TestIdentity encrypted =
        makeSelfSignedIdentity({{QStringLiteral("CN"), kSigner}}, "secret");
    const QString garbage =
        test::makeTempFolder(QStringLiteral("garbage")) + QStringLiteral("/x.pem");
    writeFile(garbage, "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    const QString missing = garbage + QStringLiteral(".missing");

    // Each case is certificate path, key path and a fragment the error must contain. Passing the
    // certificate file as the key finds no key. An encrypted key counts as no usable key.
    const QList<std::tuple<QString, QString, QString>> cases = {
        {mine.certificatePath, theirs.keyPath, QStringLiteral("does not belong")},
        {missing, mine.keyPath, QStringLiteral("cannot read certificate")},
        {mine.certificatePath, missing, QStringLiteral("cannot read private key")},
        {garbage, mine.keyPath, QStringLiteral("holds no PEM certificate")},
        {mine.certificatePath, mine.certificatePath,
         QStringLiteral("holds no unencrypted PEM private key")},
        {encrypted.certificatePath, encrypted.keyPath,
         QStringLiteral("holds no unencrypted PEM private key")},
    };
    for (const auto& [certificate, key, reason] : cases) {
        const Status status = CodeSignature::signWithIdentity(bundle, certificate, key);
        ASSERT_FALSE(status);
        // The error must be a single line as well as naming the cause.
        EXPECT_TRUE(status.error().contains(reason) && !status.error().contains(QLatin1Char('\n')))
            << status.error().toStdString();
        // Nothing was written: the old seal is still there, unsigned.
        EXPECT_EQ(readFile(manifestPath()), seal);
        EXPECT_FALSE(QFile::exists(signaturePath()));
    }
}

} // namespace
} // namespace velto::platform
