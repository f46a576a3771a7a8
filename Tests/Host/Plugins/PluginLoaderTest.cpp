/*
 * Tests PluginLoader by copying prepared fixture bundles into a temporary built-in folder and a
 * sandboxed user folder, altering or re-sealing some of them with the codesign helper, and then
 * running loadAll or loadBundles. Each test checks the returned widgets, the diagnostic messages,
 * who the consent function was asked about, and what consent is stored in UserDefaults.
 * makeWidgetsCalls shows whether a fixture plug-in's code actually ran. A restart is modelled by
 * building a second loader over the same defaults object. SetUp unsets
 * VELTO_FIXTURE_MAKE_WIDGETS_CALLS before every test, so the call counts asserted here come from
 * that test alone.
 */
#include "Plugins/PluginLoader.h"

#include "BundleFixtures.h"

#include <CodeSigning/CodeSignature.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <Storage/UserDefaults.h>
#include <Support/TestCertificate.h>
#include <Support/TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velto;
using namespace velto::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Ad hoc-sealed user bundles are offered to the consent function under this identity, as the
// expectations on consent.asked show.
const QString kAdHoc = QString::fromUtf8(platform::CodeSignature::kAdHocIdentity);

/// A consent function that remembers whom it was asked about and answers @p answer.
struct ConsentRecorder {
    explicit ConsentRecorder(bool agree) : answer(agree) {}
    ConsentFunction function() {
        // The lambda captures this, so the recorder must outlive every call made through the
        // returned function. The second argument is ignored.
        return [this](const QString& identity, const QString&) {
            asked.append(identity);
            return answer;
        };
    }
    // Fixed when the recorder is built, so one recorder either always agrees or always declines.
    bool answer;
    // Holds the identities in the order the loader asked about them. Duplicates are kept, which
    // lets tests check that a prompt is not repeated.
    QStringList asked;
};

class PluginLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        qunsetenv("VELTO_FIXTURE_MAKE_WIDGETS_CALLS");
        // A fresh folder per test, so file-name ordering and counts see only the bundles that this
        // test adds.
        builtIn = makeTempFolder(QStringLiteral("builtin"));
        // Lives under the sandbox root and starts out absent, because the first test asserts that
        // loadAll creates it.
        user = sandboxRoot() + QStringLiteral("/data/velto/Plugins");
    }

    QString addBuiltIn(const QString& fixture, const QString& fileName) {
        return copyBundle(fixtureBundle(fixture), builtIn, fileName);
    }
    QString addUser(const QString& fixture, const QString& fileName) {
        return copyBundle(fixtureBundle(fixture), user, fileName);
    }
    /// A sealed bundle whose Info dictionary is @p info, byte for byte.
    QString sealedBundleWithInfo(const QString& fileName, const QByteArray& info) {
        // Starts from the loadable Good fixture and then rewrites only Info.json. Re-signing ad
        // hoc afterwards keeps the seal valid, so any rejection comes from reading the Info
        // dictionary rather than from the signature check.
        const QString bundle = addBuiltIn(QStringLiteral("Good"), fileName);
        QFile file(bundle + QStringLiteral("/Contents/Info.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(info);
        file.close();
        EXPECT_EQ(runCodesign({QStringLiteral("sign"), QStringLiteral("--adhoc"), bundle}), 0);
        return bundle;
    }
    QString uniqueIdentifierOf(const QString& bundle) {
        QString output;
        EXPECT_EQ(runCodesign({QStringLiteral("show"), bundle}, &output), 0);
        // The identifier is the second output line. value(1) yields an empty string if codesign
        // prints fewer lines, which the 64-character assertion in the consent test would then
        // catch.
        return output.split(QLatin1Char('\n')).value(1);
    }

    // Shared by every loader created within one test, which is how the restart scenarios see
    // consent recorded by an earlier loader.
    platform::UserDefaults defaults{QStringLiteral("org.velto.tests")};
    QString builtIn;
    QString user;
};

} // namespace

TEST_F(PluginLoaderTest, LoadsBuiltInBundlesInFileNameOrderAndCreatesTheUserFolder) {
    addBuiltIn(QStringLiteral("Good"), QStringLiteral("B.bundle"));
    addBuiltIn(QStringLiteral("Good"), QStringLiteral("A.bundle"));
    addBuiltIn(QStringLiteral("Good"), QStringLiteral(".Hidden.bundle"));
    addBuiltIn(QStringLiteral("Good"), QStringLiteral("Capital.Bundle"));
    QFile notes(builtIn + QStringLiteral("/Notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    ASSERT_FALSE(QDir(user).exists());

    // Only names ending in exactly ".bundle" are listed, so Notes.txt and Capital.Bundle drop out
    // while the hidden entry stays. '.' sorts before 'A', which puts .Hidden.bundle first.
    EXPECT_THAT(PluginLoader::bundles(builtIn),
                ElementsAre(builtIn + QStringLiteral("/.Hidden.bundle"),
                            builtIn + QStringLiteral("/A.bundle"),
                            builtIn + QStringLiteral("/B.bundle")));

    PluginLoader loader(defaults);
    ConsentRecorder consent(false);
    const WidgetList widgets = loader.loadAll(builtIn, user, consent.function());

    // Three copies of one plug-in: the first in file-name order keeps the id.
    EXPECT_EQ(widgets.size(), 1u);
    // All three copies are loaded and asked for widgets before the duplicate id is detected: one
    // widget is kept and two are reported.
    EXPECT_EQ(makeWidgetsCalls(), 3);
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped A.bundle: widget id \"fixture\" is already used by another "
                            "widget",
                            "Skipped B.bundle: widget id \"fixture\" is already used by another "
                            "widget"));
    // Consent is false here, yet nothing is skipped, which shows that built-in bundles never reach
    // the consent function.
    EXPECT_THAT(consent.asked, IsEmpty()) << "built-in bundles never ask";
    EXPECT_TRUE(QDir(user).exists());
}

TEST_F(PluginLoaderTest, MissingOrUnreadableFoldersAreSilent) {
    PluginLoader loader(defaults);
    ConsentRecorder consent(true);
    // A missing built-in folder gives no widgets and no diagnostic.
    EXPECT_TRUE(
        loader.loadAll(builtIn + QStringLiteral("/missing"), user, consent.function()).empty());
    EXPECT_THAT(PluginLoader::bundles(QString()), IsEmpty());
    // Root ignores permission bits, so the unreadable-folder case can only be shown for other
    // users.
    if (::geteuid() != 0) {
        addBuiltIn(QStringLiteral("Good"), QStringLiteral("A.bundle"));
        // Leaving only write permission makes the folder unlistable, and bundles then returns an
        // empty list instead of failing.
        QFile::setPermissions(builtIn, QFileDevice::WriteOwner);
        EXPECT_THAT(PluginLoader::bundles(builtIn), IsEmpty());
        // Permissions are restored so the temporary folder can still be removed.
        QFile::setPermissions(builtIn, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
    }
    EXPECT_THAT(loader.diagnosticMessages(), IsEmpty());
}

TEST_F(PluginLoaderTest, EverySkippedBundleLeavesItsMessageInFileNameOrder) {
    addBuiltIn(QStringLiteral("Unsigned"), QStringLiteral("Unsigned.bundle"));
    addBuiltIn(QStringLiteral("APIVersion2"), QStringLiteral("Version2.bundle"));
    addBuiltIn(QStringLiteral("APIVersionText"), QStringLiteral("VersionText.bundle"));
    addBuiltIn(QStringLiteral("NotAnEntry"), QStringLiteral("NotAnEntry.bundle"));
    addBuiltIn(QStringLiteral("MissingClass"), QStringLiteral("MissingClass.bundle"));
    addBuiltIn(QStringLiteral("NoTable"), QStringLiteral("NoTable.bundle"));
    // Flipping one byte of the executable after sealing must fail the seal check.
    ASSERT_TRUE(flipByte(
        executableOf(addBuiltIn(QStringLiteral("Good"), QStringLiteral("Tampered.bundle")))));
    QDir(addBuiltIn(QStringLiteral("Good"), QStringLiteral("NoSeal.bundle")) +
         QStringLiteral("/Contents/_CodeSignature"))
        .removeRecursively();
    QFile plain(builtIn + QStringLiteral("/PlainFile.bundle"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    // The symbolic link inside Contents points outside the bundle, and the bundle is rejected as
    // an invalid signature.
    const QString escaping = addBuiltIn(QStringLiteral("Good"), QStringLiteral("Escaping.bundle"));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/etc/passwd"), escaping + QStringLiteral("/Contents/passwd")));
    // Truncated JSON, a top-level array and a 2 MiB string all end in the same API-version message
    // as a wrong version number.
    sealedBundleWithInfo(QStringLiteral("Malformed.bundle"), "{\"VeltoPluginAPIVersion\": 1,");
    sealedBundleWithInfo(QStringLiteral("ArrayInfo.bundle"), "[1]");
    sealedBundleWithInfo(QStringLiteral("Huge.bundle"), "{\"VeltoPluginAPIVersion\": 1, \"x\": \"" +
                                                            QByteArray(2 * 1024 * 1024, 'a') +
                                                            "\"}");
    // The seal is valid here, so the escaping executable path is reported as a load failure rather
    // than a signature failure.
    sealedBundleWithInfo(
        QStringLiteral("BadExecutable.bundle"),
        "{\"VeltoPluginAPIVersion\": 1, \"CFBundleExecutable\": \"../../../evil.so\", "
        "\"NSPrincipalClass\": \"FixturePluginMain\"}");

    PluginLoader loader(defaults);
    QSignalSpy changes(&loader, &Observable::willChange);
    ConsentRecorder consent(true);
    EXPECT_TRUE(loader.loadAll(builtIn, user, consent.function()).empty());

    // Messages come back sorted by bundle file name, not in the order the fixtures were created.
    // Each message is "Skipped <name>: <reason>", with one of three reasons for these cases.
    EXPECT_THAT(
        loader.diagnosticMessages(),
        ElementsAre("Skipped ArrayInfo.bundle: incompatible or unreadable plugin API version",
                    "Skipped BadExecutable.bundle: failed to load or find PluginEntry",
                    "Skipped Escaping.bundle: invalid or missing signature",
                    "Skipped Huge.bundle: incompatible or unreadable plugin API version",
                    "Skipped Malformed.bundle: incompatible or unreadable plugin API version",
                    "Skipped MissingClass.bundle: failed to load or find PluginEntry",
                    "Skipped NoSeal.bundle: invalid or missing signature",
                    "Skipped NoTable.bundle: failed to load or find PluginEntry",
                    "Skipped NotAnEntry.bundle: failed to load or find PluginEntry",
                    "Skipped PlainFile.bundle: invalid or missing signature",
                    "Skipped Tampered.bundle: invalid or missing signature",
                    "Skipped Unsigned.bundle: invalid or missing signature",
                    "Skipped Version2.bundle: incompatible or unreadable plugin API version",
                    "Skipped VersionText.bundle: incompatible or unreadable plugin API version"));
    // One willChange per skipped bundle: 14 bundles, 14 messages, 14 signals.
    EXPECT_EQ(changes.count(), 14);
    // None of these bundles got as far as running plug-in code.
    EXPECT_EQ(makeWidgetsCalls(), 0);
}

TEST_F(PluginLoaderTest, AFailedSignatureIsCheckedAgainOnEveryRescanUntilTheBundleIsFixed) {
    const QString path = addBuiltIn(QStringLiteral("Unsigned"), QStringLiteral("Plug.bundle"));
    addBuiltIn(QStringLiteral("APIVersion2"), QStringLiteral("Other.bundle"));
    PluginLoader loader(defaults);
    ConsentRecorder consent(true);

    // Scanning twice before the fix shows that a repeated failure still yields one message per
    // bundle.
    loader.loadBundles(builtIn, false, consent.function());
    loader.loadBundles(builtIn, false, consent.function());
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Other.bundle: incompatible or unreadable plugin API version",
                            "Skipped Plug.bundle: invalid or missing signature"));

    // A signature failure is not remembered, so the next scan checks the now-sealed copy again and
    // loads it. The version failure of Other.bundle stays reported.
    copyBundle(fixtureBundle(QStringLiteral("Good")), builtIn, QStringLiteral("Plug.bundle"));
    EXPECT_THAT(idsOf(loader.loadBundles(builtIn, false, consent.function())),
                ElementsAre("fixture"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Other.bundle: incompatible or unreadable plugin API version"));
    // The loader leaves a failing bundle on disk; it only skips it.
    EXPECT_TRUE(QDir(path).exists());
}

TEST_F(PluginLoaderTest, AHandledBundleIsNeverLoadedTwice) {
    addBuiltIn(QStringLiteral("Good"), QStringLiteral("Good.bundle"));
    addBuiltIn(QStringLiteral("NotAnEntry"), QStringLiteral("Entry.bundle"));
    PluginLoader loader(defaults);
    ConsentRecorder consent(true);

    // Good loads and Entry.bundle fails once it is loaded, which marks both as handled for this
    // loader.
    EXPECT_EQ(loader.loadBundles(builtIn, false, consent.function()).size(), 1u);
    // Even a fixed copy at the same path stays skipped until the next start.
    copyBundle(fixtureBundle(QStringLiteral("Good")), builtIn, QStringLiteral("Entry.bundle"));
    EXPECT_TRUE(loader.loadBundles(builtIn, false, consent.function()).empty());

    // One call shows that Good.bundle was not run again on the second scan either.
    EXPECT_EQ(makeWidgetsCalls(), 1);
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Entry.bundle: failed to load or find PluginEntry"));
}

TEST_F(PluginLoaderTest, ABuiltInAndAUserBundleOfOneFileNameShareADiagnostic) {
    addBuiltIn(QStringLiteral("Unsigned"), QStringLiteral("Same.bundle"));
    addUser(QStringLiteral("Good"), QStringLiteral("Same.bundle"));
    PluginLoader loader(defaults);
    ConsentRecorder consent(true);

    // The built-in copy fails its signature and the user copy of the same name loads. Since
    // messages go by file name, the user copy's success leaves no message.
    EXPECT_EQ(loader.loadAll(builtIn, user, consent.function()).size(), 1u);
    EXPECT_THAT(loader.diagnosticMessages(), IsEmpty());
}

TEST_F(PluginLoaderTest, AgreedConsentIsRememberedPerBuild) {
    const QString bundle = addUser(QStringLiteral("Good"), QStringLiteral("Third.bundle"));
    const QString identifier = uniqueIdentifierOf(bundle);
    // Consent is keyed by a 64-character identifier of the sealed content.
    ASSERT_EQ(identifier.size(), 64);
    {
        PluginLoader loader(defaults);
        ConsentRecorder consent(true);
        EXPECT_EQ(loader.loadAll(builtIn, user, consent.function()).size(), 1u);
        EXPECT_THAT(consent.asked, ElementsAre(kAdHoc));
        // Agreeing stores true under "thirdPartyPluginWarned." followed by that identifier.
        EXPECT_EQ(defaults.boolValue(QStringLiteral("thirdPartyPluginWarned.") + identifier), true);
    }
    {
        PluginLoader restarted(defaults);
        ConsentRecorder consent(false);
        EXPECT_EQ(restarted.loadAll(builtIn, user, consent.function()).size(), 1u);
        // The recorder would decline, but it is never asked because the stored flag already covers
        // this build.
        EXPECT_THAT(consent.asked, IsEmpty());
    }
    // A rebuilt and re-sealed plug-in is another build: ask again.
    QFile extra(bundle + QStringLiteral("/Contents/Resources.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.write("changed");
    extra.close();
    // Adding a file and re-sealing changes the identifier, so the stored flag no longer applies.
    ASSERT_EQ(runCodesign({QStringLiteral("sign"), QStringLiteral("--adhoc"), bundle}), 0);
    ASSERT_NE(uniqueIdentifierOf(bundle), identifier);
    PluginLoader rebuilt(defaults);
    ConsentRecorder consent(true);
    EXPECT_EQ(rebuilt.loadAll(builtIn, user, consent.function()).size(), 1u);
    EXPECT_THAT(consent.asked, ElementsAre(kAdHoc));
}

TEST_F(PluginLoaderTest, DeclinedConsentSkipsTheBundleUntilTheNextStart) {
    addUser(QStringLiteral("Good"), QStringLiteral("Third.bundle"));
    PluginLoader loader(defaults);
    ConsentRecorder consent(false);
    EXPECT_TRUE(loader.loadAll(builtIn, user, consent.function()).empty());
    // The second scan does not ask again: a declined bundle stays skipped for the rest of this
    // loader's life.
    EXPECT_TRUE(loader.loadBundles(user, true, consent.function()).empty());

    EXPECT_THAT(consent.asked, ElementsAre(kAdHoc)) << "asked once per process";
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Third.bundle: declined at the third-party load warning"));
    // Declining writes nothing, so a restarted loader asks again and can load the bundle.
    EXPECT_THAT(defaults.dictionaryRepresentation().keys(), IsEmpty());
    EXPECT_EQ(makeWidgetsCalls(), 0);

    PluginLoader restarted(defaults);
    ConsentRecorder again(true);
    EXPECT_EQ(restarted.loadAll(builtIn, user, again.function()).size(), 1u);
    EXPECT_THAT(again.asked, ElementsAre(kAdHoc));
}

TEST_F(PluginLoaderTest, ConsentNamesTheCertificateSigner) {
    const TestCertificate named = makeTestCertificate(makeTempFolder(QStringLiteral("named")),
                                                      QStringLiteral("Velto Test Signer"));
    const TestCertificate anonymous =
        makeTestCertificate(makeTempFolder(QStringLiteral("anon")), QString());
    ASSERT_FALSE(named.certificatePath.isEmpty());
    const QString a = addUser(QStringLiteral("Good"), QStringLiteral("A.bundle"));
    const QString b = addUser(QStringLiteral("Good"), QStringLiteral("B.bundle"));
    // The consent flag belongs to the sealed content, so B must differ from A.
    QFile readMe(b + QStringLiteral("/Contents/ReadMe.txt"));
    ASSERT_TRUE(readMe.open(QIODevice::WriteOnly));
    readMe.write("B");
    readMe.close();
    ASSERT_EQ(
        runCodesign({QStringLiteral("sign"), QStringLiteral("--identity"), named.certificatePath,
                     QStringLiteral("--key"), named.privateKeyPath, a}),
        0);
    ASSERT_EQ(runCodesign({QStringLiteral("sign"), QStringLiteral("--identity"),
                           anonymous.certificatePath, QStringLiteral("--key"),
                           anonymous.privateKeyPath, b}),
              0);
    // A built-in bundle is never subject to consent, whoever signed it.
    const QString builtInSigned = addBuiltIn(QStringLiteral("Good"), QStringLiteral("C.bundle"));
    ASSERT_EQ(
        runCodesign({QStringLiteral("sign"), QStringLiteral("--identity"), named.certificatePath,
                     QStringLiteral("--key"), named.privateKeyPath, builtInSigned}),
        0);

    PluginLoader loader(defaults);
    ConsentRecorder consent(true);
    // All three are copies of one plug-in: only the built-in keeps the id.
    EXPECT_EQ(loader.loadAll(builtIn, user, consent.function()).size(), 1u);
    ASSERT_EQ(consent.asked.size(), 2);
    // A named certificate is offered under its signer name. The unnamed certificate is only
    // checked for containing "Velto Tests".
    EXPECT_EQ(consent.asked.at(0), QStringLiteral("Velto Test Signer"));
    EXPECT_TRUE(consent.asked.at(1).contains(QStringLiteral("Velto Tests")))
        << consent.asked.at(1).toStdString();
}

TEST_F(PluginLoaderTest, CodeSwappedAfterTheCheckNeverRuns) {
    const QString bundle = addUser(QStringLiteral("Good"), QStringLiteral("Swapped.bundle"));
    const QString intruder = executableOf(fixtureBundle(QStringLiteral("Intruder")));
    qunsetenv("VELTO_FIXTURE_INTRUDER_RAN");
    PluginLoader loader(defaults);
    // The consent alert runs between the seal check and the code load: the
    // moment a swap would have to happen.
    const ConsentFunction swapThenAgree = [&](const QString&, const QString&) {
        const QString code = executableOf(bundle);
        QFile::remove(code);
        EXPECT_TRUE(QFile::copy(intruder, code));
        return true;
    };
    // The swapped executable is not accepted: the bundle fails with the load message, and the
    // intruder's environment marker stays unset.
    EXPECT_TRUE(loader.loadAll(builtIn, user, swapThenAgree).empty());
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Swapped.bundle: failed to load or find PluginEntry"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("VELTO_FIXTURE_INTRUDER_RAN"));
}

TEST_F(PluginLoaderTest, NamesThatAreNotUTF8AreHandledWithoutACrash) {
    // Raw bytes that are not valid UTF-8 are used, so the folder is created with mkdir rather than
    // through Qt.
    const QByteArray folder = QFile::encodeName(builtIn) + "/Bad\xff\xfe.bundle";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    PluginLoader loader(defaults);
    ConsentRecorder consent(true);
    EXPECT_TRUE(loader.loadAll(builtIn, user, consent.function()).empty());
    // Either zero or one message is allowed: the test only requires that such a name produces no
    // widget and no crash.
    EXPECT_LE(loader.diagnosticMessages().size(), 1);
    // Qt cannot name this folder to remove it with the sandbox.
    ::rmdir(folder.constData());
}

TEST(APIVersionRule, AcceptsExactlyTheNumberOne) {
    const auto compatible = [](const char* json) {
        // The rule reads the top-level object. A document that fails to parse turns into an empty
        // object, which is the rejected {} case.
        return PluginLoader::isAPIVersionCompatible(QJsonDocument::fromJson(json).object());
    };
    EXPECT_TRUE(compatible(R"({"VeltoPluginAPIVersion": 1})"));
    // JSON numbers are doubles, so 1.0 counts as 1, while "1", 1.5, true and null are each
    // rejected, just like a missing key.
    EXPECT_TRUE(compatible(R"({"VeltoPluginAPIVersion": 1.0})"));
    EXPECT_FALSE(compatible(R"({"VeltoPluginAPIVersion": "1"})"));
    EXPECT_FALSE(compatible(R"({"VeltoPluginAPIVersion": 1.5})"));
    EXPECT_FALSE(compatible(R"({"VeltoPluginAPIVersion": 2})"));
    EXPECT_FALSE(compatible(R"({"VeltoPluginAPIVersion": true})"));
    EXPECT_FALSE(compatible(R"({"VeltoPluginAPIVersion": null})"));
    EXPECT_FALSE(compatible(R"({})"));
}
