/*
 * Checks UserDefaults, a key-value store per domain kept as one JSON object file named after the
 * domain inside a folder. Each test uses a fresh temp folder; values are written with setValue and
 * removeValue, read with value, boolValue and dictionaryRepresentation, and checked on disk by
 * parsing the file directly. The cases cover type round trips, changes seen across instances and
 * external edits, bad files moved aside as .corrupt on the next write, domain names that would
 * leave the folder, unwritable folders, and child runs of this binary that write at once or die
 * holding the lock.
 */
#include "Storage/UserDefaults.h"

#include "Storage/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using velto::platform::UserDefaults;

namespace {

// A dotted name used as the file stem: the file is this name plus .json.
const QString kDomain = QStringLiteral("org.velto.velto");

// Truncates first so a shorter write leaves no tail of the old content; true only when every byte
// was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What is on disk, parsed without going through UserDefaults.
QJsonObject objectOnDisk(const QString& path) {
    // Content that is not a JSON object parses to an empty object here.
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Names of the plain files in @p folder, hidden ones included.
QStringList filesIn(const QString& folder) {
    // Sorted by name and including dot files, so any left-over lock or temporary file shows up in
    // comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs one of the DISABLED_ child cases below in a copy of this test binary.
QProcess* startChild(const QString& testName, const QProcessEnvironment& extra, QObject* parent) {
    // The QProcess is owned by parent, so it goes away with the test's owner object.
    auto* process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the whole environment, and the extra variables override any of the same
    // name.
    env.insert(extra);
    process->setProcessEnvironment(env);
    // Merged channels let readAll return all of the child's test output for a failure message.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Runs this binary again, filtered to one child case; the flag lets gtest run cases marked
    // DISABLED_.
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=UserDefaultsChild.") + testName});
    return process;
}

// Directory permissions mean nothing to root.
#define SKIP_IF_ROOT()                                                                             \
    if (::geteuid() == 0)                                                                          \
    GTEST_SKIP() << "root ignores file permissions"

} // namespace

// ---------------------------------------------------------------------------
// Values and their types

TEST(UserDefaultsValues, EveryJsonTypeSurvivesARoundTrip) {
    const QString folder = velto::test::makeTempFolder();
    const QJsonObject nested{{QStringLiteral("inner"), QJsonArray{1, QStringLiteral("two")}}};
    const QJsonArray list{true, 2.5, QJsonValue::Null, QStringLiteral("x")};
    // 2^53 + 1 = 9007199254740993 is the smallest positive integer a double cannot hold exactly,
    // so getting it back unchanged shows large integers are not rounded.
    const qint64 big = (qint64(1) << 53) + 1;
    {
        UserDefaults writer(kDomain, folder);
        ASSERT_TRUE(writer.setValue(QStringLiteral("bool"), false));
        ASSERT_TRUE(writer.setValue(QStringLiteral("int"), 12));
        ASSERT_TRUE(writer.setValue(QStringLiteral("real"), 0.5));
        ASSERT_TRUE(writer.setValue(QStringLiteral("big"), big));
        ASSERT_TRUE(writer.setValue(QStringLiteral("text"), QStringLiteral("grüße \"quoted\"")));
        ASSERT_TRUE(writer.setValue(QStringLiteral("null"), QJsonValue::Null));
        ASSERT_TRUE(writer.setValue(QStringLiteral("list"), list));
        ASSERT_TRUE(writer.setValue(QStringLiteral("object"), nested));
        ASSERT_TRUE(writer.setValue(QStringLiteral("NSStatusItem Visible Item-0"), true));
        // The empty string is a valid key and is stored like any other.
        ASSERT_TRUE(writer.setValue(QString(), QStringLiteral("empty key")));
    }

    UserDefaults reader(kDomain, folder);
    EXPECT_EQ(reader.value(QStringLiteral("bool")), QJsonValue(false));
    EXPECT_EQ(reader.value(QStringLiteral("int")), QJsonValue(12));
    EXPECT_EQ(reader.value(QStringLiteral("real")), QJsonValue(0.5));
    // value returns an optional, and -> reaches the stored QJsonValue.
    EXPECT_EQ(reader.value(QStringLiteral("big"))->toInteger(), big);
    EXPECT_EQ(reader.value(QStringLiteral("text")), QJsonValue(QStringLiteral("grüße \"quoted\"")));
    // A stored null is a present value, distinct from an absent key.
    ASSERT_TRUE(reader.value(QStringLiteral("null")).has_value());
    EXPECT_TRUE(reader.value(QStringLiteral("null"))->isNull());
    EXPECT_EQ(reader.value(QStringLiteral("list")), QJsonValue(list));
    EXPECT_EQ(reader.value(QStringLiteral("object")), QJsonValue(nested));
    EXPECT_EQ(reader.boolValue(QStringLiteral("NSStatusItem Visible Item-0")), true);
    EXPECT_EQ(reader.value(QString()), QJsonValue(QStringLiteral("empty key")));
    // Ten keys were written, the empty one included.
    EXPECT_EQ(reader.dictionaryRepresentation().size(), 10);
    EXPECT_FALSE(reader.value(QStringLiteral("absent")).has_value());
}

TEST(UserDefaultsValues, NumberTextAndBoolStayDistinct) {
    const QString folder = velto::test::makeTempFolder();
    {
        UserDefaults writer(kDomain, folder);
        ASSERT_TRUE(writer.setValue(QStringLiteral("number"), 1));
        ASSERT_TRUE(writer.setValue(QStringLiteral("text"), QStringLiteral("1")));
        ASSERT_TRUE(writer.setValue(QStringLiteral("flag"), true));
    }
    UserDefaults reader(kDomain, folder);
    // QJsonValue has one number type, so the integer 1 reports isDouble.
    EXPECT_TRUE(reader.value(QStringLiteral("number"))->isDouble());
    EXPECT_TRUE(reader.value(QStringLiteral("text"))->isString());
    EXPECT_TRUE(reader.value(QStringLiteral("flag"))->isBool());
    // The number 1 and the text "1" must not compare equal.
    EXPECT_NE(reader.value(QStringLiteral("number")), reader.value(QStringLiteral("text")));

    // Only a stored boolean is a bool.
    EXPECT_EQ(reader.boolValue(QStringLiteral("flag")), true);
    // boolValue gives no value for a number, a string or a missing key rather than converting
    // anything.
    EXPECT_FALSE(reader.boolValue(QStringLiteral("number")).has_value());
    EXPECT_FALSE(reader.boolValue(QStringLiteral("text")).has_value());
    EXPECT_FALSE(reader.boolValue(QStringLiteral("absent")).has_value());

    // The same types must hold in the file itself, not only through the reader.
    const QJsonObject disk = objectOnDisk(reader.filePath());
    EXPECT_TRUE(disk.value(QStringLiteral("number")).isDouble());
    EXPECT_TRUE(disk.value(QStringLiteral("text")).isString());
    EXPECT_TRUE(disk.value(QStringLiteral("flag")).isBool());
}

TEST(UserDefaultsValues, DefaultFolderIsTheConfigHome) {
    // With no folder given, the file goes into the velto folder under the config home, which in
    // the test environment is sandboxRoot()/config/velto.
    UserDefaults defaults(kDomain);
    const QString expected = velto::test::sandboxRoot() + QStringLiteral("/config/velto/") +
                             kDomain + QStringLiteral(".json");
    EXPECT_EQ(defaults.filePath(), expected);
    // Constructing an instance creates no file; only the first write does.
    EXPECT_FALSE(QFileInfo::exists(expected));

    ASSERT_TRUE(defaults.setValue(QStringLiteral("refreshInterval"), 2.5));
    EXPECT_EQ(objectOnDisk(expected), QJsonObject({{QStringLiteral("refreshInterval"), 2.5}}));
    // Only the data file is left in the folder: no lock or temporary file remains after a write.
    EXPECT_EQ(filesIn(velto::platform::StandardPaths::defaultsFolder()),
              QStringList{kDomain + QStringLiteral(".json")});

    // Without a folder argument the removal acts on the same default location.
    EXPECT_TRUE(UserDefaults::removePersistentDomain(kDomain));
    EXPECT_FALSE(QFileInfo::exists(expected));
}

TEST(UserDefaultsValues, RemoveValueDropsOnlyThatKey) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    // Removing a key from a domain with no file succeeds and creates nothing.
    EXPECT_TRUE(defaults.removeValue(QStringLiteral("keep")));
    EXPECT_FALSE(QFileInfo::exists(defaults.filePath())) << "nothing to remove, nothing written";

    ASSERT_TRUE(defaults.setValue(QStringLiteral("keep"), 1));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("drop"), 2));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("undefined"), 3));

    EXPECT_TRUE(defaults.removeValue(QStringLiteral("drop")));
    // Setting Undefined removes the key the same way removeValue does.
    EXPECT_TRUE(defaults.setValue(QStringLiteral("undefined"), QJsonValue::Undefined));
    // Removing a key that was never there still succeeds.
    EXPECT_TRUE(defaults.removeValue(QStringLiteral("never there")));

    EXPECT_EQ(defaults.dictionaryRepresentation(), QJsonObject({{QStringLiteral("keep"), 1}}));
    EXPECT_EQ(objectOnDisk(defaults.filePath()), QJsonObject({{QStringLiteral("keep"), 1}}));
}

// ---------------------------------------------------------------------------
// Changes made elsewhere

TEST(UserDefaultsSharing, AnotherInstanceSeesEachWrite) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults a(kDomain, folder);
    UserDefaults b(kDomain, folder);
    EXPECT_FALSE(b.value(QStringLiteral("x")).has_value());

    ASSERT_TRUE(a.setValue(QStringLiteral("x"), 1));
    // b reads the file again and sees a's write without any explicit reload.
    EXPECT_EQ(b.value(QStringLiteral("x")), QJsonValue(1));
    // Same size on disk: the replacement is still noticed.
    ASSERT_TRUE(a.setValue(QStringLiteral("x"), 2));
    EXPECT_EQ(b.value(QStringLiteral("x")), QJsonValue(2));
    ASSERT_TRUE(a.removeValue(QStringLiteral("x")));
    EXPECT_FALSE(b.value(QStringLiteral("x")).has_value());
}

TEST(UserDefaultsSharing, WriteMergesIntoTheFileNotIntoAStaleCache) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults a(kDomain, folder);
    UserDefaults b(kDomain, folder);
    ASSERT_TRUE(b.setValue(QStringLiteral("fromB"), 1));
    // a writes after b, so b's cached view of the file lacks fromA.
    ASSERT_TRUE(a.setValue(QStringLiteral("fromA"), 2));
    // b last saw only its own key; its next write must keep a's.
    ASSERT_TRUE(b.setValue(QStringLiteral("again"), 3));
    // Removing a missing key still succeeds and drops nothing the other instance wrote.
    ASSERT_TRUE(b.removeValue(QStringLiteral("missing")));

    const QJsonObject expected{
        {QStringLiteral("fromA"), 2}, {QStringLiteral("fromB"), 1}, {QStringLiteral("again"), 3}};
    EXPECT_EQ(objectOnDisk(a.filePath()), expected);
    EXPECT_EQ(a.dictionaryRepresentation(), expected);
    EXPECT_EQ(b.dictionaryRepresentation(), expected);
}

TEST(UserDefaultsSharing, ExternalEditsAreSeen) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), QStringLiteral("one")));
    const QString path = defaults.filePath();

    // Edited in place, same inode.
    ASSERT_TRUE(writeFile(path, R"({"k": "three", "extra": true})"));
    // A rewrite in place is seen on the next read.
    EXPECT_EQ(defaults.value(QStringLiteral("k")), QJsonValue(QStringLiteral("three")));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("extra")), true);

    // Replaced by rename with a file of the same size, as editors save.
    const QByteArray replacement = R"({"k": "seven", "extra": true})";
    // Equal size is asserted so the check cannot pass just because the size changed.
    ASSERT_EQ(replacement.size(), QFileInfo(path).size());
    ASSERT_TRUE(writeFile(path + QStringLiteral(".new"), replacement));
    // rename swaps the directory entry in one step, so the path now names a different inode with
    // content of the same length.
    ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                       QFile::encodeName(path).constData()),
              0);
    EXPECT_EQ(defaults.value(QStringLiteral("k")), QJsonValue(QStringLiteral("seven")));

    ASSERT_TRUE(QFile::remove(path));
    // A deleted file reads as an empty domain.
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
}

// ---------------------------------------------------------------------------
// Files that are not a JSON object

struct CorruptCase {
    // Suffix used for the generated test name.
    const char* name;
    // Content written over the domain file before the instance reads it.
    QByteArray bytes;
};

class UserDefaultsCorruption : public testing::TestWithParam<CorruptCase> {};

TEST_P(UserDefaultsCorruption, ReadsEmptyAndIsKeptAsideOnWrite) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    const QString path = defaults.filePath();
    const QString aside = path + QStringLiteral(".corrupt");
    const QByteArray& original = GetParam().bytes;
    ASSERT_TRUE(writeFile(path, original));

    // Content that is not a JSON object gives an empty domain and no values, not an error.
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(defaults.value(QStringLiteral("a")).has_value());
    EXPECT_EQ(readFile(path), original) << "reading must leave the file alone";

    // The first write moves the original bytes to the .corrupt path and starts a fresh object
    // holding only the new key.
    ASSERT_TRUE(defaults.setValue(QStringLiteral("fresh"), true));
    EXPECT_TRUE(readFile(aside) == original) << "the .corrupt file must hold the original bytes";
    EXPECT_EQ(objectOnDisk(path), QJsonObject({{QStringLiteral("fresh"), true}}));
    EXPECT_EQ(defaults.dictionaryRepresentation(), QJsonObject({{QStringLiteral("fresh"), true}}));

    // Later writes go on normally and leave the .corrupt file alone.
    ASSERT_TRUE(defaults.setValue(QStringLiteral("second"), 2));
    EXPECT_TRUE(readFile(aside) == original);
    // The second write keeps fresh and adds second, making two keys.
    EXPECT_EQ(objectOnDisk(path).size(), 2);
}

// Each case names one kind of bad content, and the lambda makes that name the test's suffix.
// TooLarge pads a valid object with 16 MiB of spaces, so content past the size cap counts as
// corrupt even though it parses.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDefaultsCorruption,
    testing::Values(CorruptCase{"BrokenJson", R"({"a": 1,)"},
                    CorruptCase{"TrailingGarbage", R"({"a": 1} x)"},
                    CorruptCase{"Array", R"([{"a": 1}])"}, CorruptCase{"Number", "42"},
                    CorruptCase{"Binary", QByteArray("\x00\xff\xfe{\"a\"\x01", 8)},
                    // Valid JSON, but beyond the size cap.
                    CorruptCase{"TooLarge",
                                QByteArray(R"({"a": 1})") + QByteArray(16 * 1024 * 1024, ' ')}),
    [](const testing::TestParamInfo<CorruptCase>& param) { return std::string(param.param.name); });

TEST(UserDefaultsCorruptFiles, OlderCorruptFileIsReplacedByTheNewerOne) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    const QString aside = defaults.filePath() + QStringLiteral(".corrupt");
    ASSERT_TRUE(writeFile(aside, "older junk"));
    ASSERT_TRUE(writeFile(defaults.filePath(), "newer junk"));

    // Even removing a missing key counts as a write: the corrupt file is moved aside and replaces
    // the older .corrupt copy.
    ASSERT_TRUE(defaults.removeValue(QStringLiteral("a")));
    EXPECT_EQ(readFile(aside), QByteArray("newer junk"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
}

TEST(UserDefaultsCorruptFiles, BlankFileIsAnEmptyDomain) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    // Whitespace alone is taken as an empty domain, so nothing is set aside and the write just
    // adds its key.
    ASSERT_TRUE(writeFile(defaults.filePath(), " \n"));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(QFileInfo::exists(defaults.filePath() + QStringLiteral(".corrupt")));
    EXPECT_EQ(objectOnDisk(defaults.filePath()), QJsonObject({{QStringLiteral("a"), 1}}));
}

TEST(UserDefaultsCorruptFiles, FolderInPlaceOfTheFileIsNeverTouched) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    // A folder stands at the file path, with a child inside it.
    ASSERT_TRUE(QDir().mkpath(defaults.filePath() + QStringLiteral("/child")));

    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    // Writes and domain removal fail rather than replacing or deleting the folder, and nothing is
    // moved to .corrupt.
    EXPECT_FALSE(defaults.setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(UserDefaults::removePersistentDomain(kDomain, folder));
    EXPECT_TRUE(QFileInfo(defaults.filePath() + QStringLiteral("/child")).isDir());
    EXPECT_FALSE(QFileInfo::exists(defaults.filePath() + QStringLiteral(".corrupt")));
}

TEST(UserDefaultsCorruptFiles, FifoInPlaceOfTheFileDoesNotBlock) {
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    // A plain blocking open of a FIFO for reading waits until a writer appears; reads must still
    // return at once with an empty domain, and writes must fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(defaults.filePath()).constData(), 0600), 0);

    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(defaults.setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(QFileInfo::exists(defaults.filePath() + QStringLiteral(".corrupt")));
}

// ---------------------------------------------------------------------------
// Domains

TEST(UserDefaultsDomains, RemovePersistentDomainDeletesTheFile) {
    const QString folder = velto::test::makeTempFolder();
    // Two domains share one folder, to show that removal deletes only the named file.
    UserDefaults defaults(QStringLiteral("velto-smoke-test"), folder);
    UserDefaults other(QStringLiteral("other"), folder);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("a"), 1));
    ASSERT_TRUE(other.setValue(QStringLiteral("b"), 2));
    ASSERT_EQ(defaults.value(QStringLiteral("a")), QJsonValue(1));

    EXPECT_TRUE(UserDefaults::removePersistentDomain(QStringLiteral("velto-smoke-test"), folder));
    EXPECT_FALSE(QFileInfo::exists(defaults.filePath()));
    // The instance of a removed domain reads empty at once.
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    EXPECT_EQ(other.value(QStringLiteral("b")), QJsonValue(2));
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("other.json")});

    // Gone already, and a domain that never existed, both count as removed.
    EXPECT_TRUE(UserDefaults::removePersistentDomain(QStringLiteral("velto-smoke-test"), folder));
    // A folder that does not exist also counts as removed.
    EXPECT_TRUE(UserDefaults::removePersistentDomain(QStringLiteral("nothing"),
                                                     folder + QStringLiteral("/no/such")));

    // The same instance can write again after removal, starting from an empty domain.
    ASSERT_TRUE(defaults.setValue(QStringLiteral("c"), 3));
    EXPECT_EQ(defaults.dictionaryRepresentation(), QJsonObject({{QStringLiteral("c"), 3}}));
}

TEST(UserDefaultsDomains, NamesThatLeaveTheFolderAreRefused) {
    const QString root = velto::test::makeTempFolder();
    const QString folder = root + QStringLiteral("/defaults");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/escape.json"), R"({"secret": 1})"));

    // The names are empty, a dot entry, contain a slash, start at the root, or hold a NUL
    // character; for each, every read must be empty and every change must fail.
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral("../escape"), QStringLiteral("/tmp/abs"), QString::fromUtf8("x\0y", 3)}) {
        SCOPED_TRACE(name.toStdString());
        UserDefaults defaults(name, folder);
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
        EXPECT_FALSE(defaults.value(QStringLiteral("secret")).has_value());
        EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), 1));
        EXPECT_FALSE(defaults.removeValue(QStringLiteral("k")));
        EXPECT_FALSE(UserDefaults::removePersistentDomain(name, folder));
    }
    // Nothing of any kind was created in the folder, and the file one level up kept its content.
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_EQ(readFile(root + QStringLiteral("/escape.json")), QByteArray(R"({"secret": 1})"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST(UserDefaultsDomains, DotsInsideANameAreFine) {
    const QString folder = velto::test::makeTempFolder();
    // Only the exact names . and .. are refused; a name that merely begins with dots becomes a
    // hidden file inside the folder.
    UserDefaults defaults(QStringLiteral("..hidden.suite"), folder);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/..hidden.suite.json")));
}

// ---------------------------------------------------------------------------
// Folders that cannot be written

TEST(UserDefaultsPermissions, FolderThatCannotBeCreatedFailsTheWrite) {
    const QString root = velto::test::makeTempFolder();
    ASSERT_TRUE(writeFile(root + QStringLiteral("/plain-file"), "x"));
    // The folder path runs through a plain file, so it can never be created.
    UserDefaults defaults(kDomain, root + QStringLiteral("/plain-file/velto"));
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), 1));
    // A failed write leaves nothing in memory either.
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
}

TEST(UserDefaultsPermissions, ReadOnlyFolderFailsWritesAndKeepsValues) {
    SKIP_IF_ROOT();
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
    const QByteArray before = readFile(defaults.filePath());

    // Mode 0555 takes away write permission on the folder, so no file can be created, renamed or
    // deleted there; every change fails while the old value stays readable.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), 2));
    EXPECT_FALSE(defaults.setValue(QStringLiteral("new"), 2));
    EXPECT_FALSE(defaults.removeValue(QStringLiteral("k")));
    EXPECT_FALSE(UserDefaults::removePersistentDomain(kDomain, folder));
    EXPECT_EQ(defaults.value(QStringLiteral("k")), QJsonValue(1));
    // Permission is restored before the checks below and before the temp folder is cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    EXPECT_EQ(readFile(defaults.filePath()), before);
    // The failed writes left no temporary file behind in the folder.
    EXPECT_EQ(filesIn(folder), QStringList{kDomain + QStringLiteral(".json")});
}

TEST(UserDefaultsPermissions, UnreadableFileIsNeitherReadNorOverwritten) {
    SKIP_IF_ROOT();
    const QString folder = velto::test::makeTempFolder();
    UserDefaults defaults(kDomain, folder);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
    // Mode 0 makes the file unreadable, even to its owner.
    ASSERT_EQ(::chmod(QFile::encodeName(defaults.filePath()).constData(), 0), 0);

    UserDefaults other(kDomain, folder);
    // An unreadable file reads as empty, and a write fails instead of replacing it, so the old
    // value is back once the mode is restored.
    EXPECT_TRUE(other.dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(other.setValue(QStringLiteral("k"), 2));
    ASSERT_EQ(::chmod(QFile::encodeName(defaults.filePath()).constData(), 0644), 0);
    EXPECT_EQ(other.value(QStringLiteral("k")), QJsonValue(1));
}

// ---------------------------------------------------------------------------
// Several processes

namespace {

// Keys each child writes; the parent expects twice this many.
constexpr int kKeysPerWriter = 200;

// Only the extra variables; startChild lays them over the inherited environment.
QProcessEnvironment childEnvironment(const QString& folder, const QString& prefix) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("VELTO_CHILD_FOLDER"), folder);
    env.insert(QStringLiteral("VELTO_CHILD_PREFIX"), prefix);
    return env;
}

} // namespace

// Runs only as a child of TwoProcessesNeverLoseKeys.
TEST(UserDefaultsChild, DISABLED_WriteKeys) {
    const QString folder = qEnvironmentVariable("VELTO_CHILD_FOLDER");
    const QString prefix = qEnvironmentVariable("VELTO_CHILD_PREFIX");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_FALSE(prefix.isEmpty());

    // Start together so the writes interleave.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/ready-") + prefix, {}));
    QElapsedTimer waited;
    waited.start();
    // Each child has created its ready file and waits until both exist, polling every 200 µs and
    // failing after 20 s.
    while (QDir(folder).entryList({QStringLiteral("ready-*")}, QDir::Files).size() < 2) {
        ASSERT_LT(waited.elapsed(), 20'000) << "the other writer never started";
        QThread::usleep(200);
    }

    // Each child opens its instance only after both are ready, so neither gets a head start.
    UserDefaults defaults(QStringLiteral("shared"), folder);
    for (int i = 0; i < kKeysPerWriter; ++i)
        ASSERT_TRUE(defaults.setValue(prefix + QString::number(i), i)) << i;
}

// Runs only as a child of LockOfADeadProcessIsTakenOver.
TEST(UserDefaultsChild, DISABLED_HoldLockForever) {
    const QString folder = qEnvironmentVariable("VELTO_CHILD_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    // Takes the domain's lock file directly with QLockFile, at the path the parent checks for the
    // shared domain.
    QLockFile lock(folder + QStringLiteral("/shared.json.lock"));
    ASSERT_TRUE(lock.tryLock(1000));
    // The holding file tells the parent the lock is taken.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/holding"), {}));
    // Sleeps for good; only the parent's kill ends the child, leaving the lock file of a dead
    // process.
    for (;;)
        QThread::sleep(1);
}

TEST(UserDefaultsProcesses, TwoProcessesNeverLoseKeys) {
    const QString folder = velto::test::makeTempFolder();
    QObject owner;
    QProcess* first =
        startChild(QStringLiteral("DISABLED_WriteKeys"), childEnvironment(folder, "a"), &owner);
    QProcess* second =
        startChild(QStringLiteral("DISABLED_WriteKeys"), childEnvironment(folder, "b"), &owner);
    for (QProcess* child : {first, second}) {
        // Each child gets up to 60 s to finish.
        ASSERT_TRUE(child->waitForFinished(60'000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
    }

    const QJsonObject object =
        UserDefaults(QStringLiteral("shared"), folder).dictionaryRepresentation();
    // Exactly 400 keys, each with its own value: a write that merged into a stale view would have
    // dropped some of the other child's keys.
    EXPECT_EQ(object.size(), 2 * kKeysPerWriter);
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
            const QString key = QLatin1String(prefix) + QString::number(i);
            EXPECT_EQ(object.value(key), QJsonValue(i)) << key.toStdString();
        }
    }
    // The lock file is removed after use, not left behind.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/shared.json.lock")));
}

TEST(UserDefaultsProcesses, LockOfADeadProcessIsTakenOver) {
    const QString folder = velto::test::makeTempFolder();
    QObject owner;
    QProcess* holder = startChild(QStringLiteral("DISABLED_HoldLockForever"),
                                  childEnvironment(folder, "holder"), &owner);
    QElapsedTimer waited;
    waited.start();
    // Waits for the holding file instead of a fixed time, and fails if the child exits first or 30
    // s pass.
    while (!QFileInfo::exists(folder + QStringLiteral("/holding"))) {
        ASSERT_NE(holder->state(), QProcess::NotRunning) << holder->readAll().toStdString();
        ASSERT_LT(waited.elapsed(), 30'000);
        QThread::msleep(5);
    }
    // SIGKILL gives the child no chance to release the lock, so the lock file stays, naming a
    // process that no longer exists.
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(10'000));
    // Confirms the stale lock is really on disk before timing the takeover.
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/shared.json.lock")));

    UserDefaults defaults(QStringLiteral("shared"), folder);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
    // Under 3 s shows the lock was taken over because its owner is dead, not after waiting out a
    // timeout.
    EXPECT_LT(took.elapsed(), 3'000) << "a dead owner's lock should not wait for the timeout";
}
