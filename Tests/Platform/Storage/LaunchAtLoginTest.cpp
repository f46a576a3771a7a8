/*
 * Checks LaunchAtLogin, which writes, recognises and removes an autostart desktop entry for one
 * executable in a given folder. Each test gets a fresh temp folder holding a dummy executable
 * whose path needs quoting and escaping. setEnabled returns a Status whose error text names the
 * folder it could not write. The tests read written entries back with DesktopEntry::mainGroup and
 * execArguments, and compare them with the installed menu entry.
 */
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <Storage/DesktopEntry.h>
#include <Storage/LaunchAtLogin.h>
#include <gtest/gtest.h>

using velto::platform::LaunchAtLogin;

namespace {

// True only when the file opened and every byte was written; an existing file is truncated first.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// An empty array stands for a file that could not be opened, so a missing entry and an empty one
// read alike.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LaunchAtLoginTest : public testing::Test {
protected:
    // Creates the dummy executable and its oddly named parent folder, so it exists as a real file
    // for the test that links to it.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_executable).path()));
        ASSERT_TRUE(writeFile(m_executable, "#!/bin/sh\n"));
    }

    // Declared first because the members after it are built from it, and members are initialised
    // in declaration order.
    const QString m_folder = velto::test::makeTempFolder();
    // Characters a desktop entry must quote and escape.
    const QString m_executable = m_folder + QStringLiteral("/my \"apps\" $1 \\ 100%/velto");
    const QString m_entry = m_folder + QStringLiteral("/autostart/velto.desktop");
    // Points the instance at the temp autostart folder instead of the default one.
    LaunchAtLogin m_launch{m_folder + QStringLiteral("/autostart"), m_executable};
};

} // namespace

TEST_F(LaunchAtLoginTest, EnableWritesAnEntryForThisExecutableAndDisableRemovesIt) {
    EXPECT_FALSE(m_launch.isEnabled());
    // Enabling twice and disabling when no entry exists both succeed, so setEnabled can be called
    // whatever the current state.
    ASSERT_TRUE(m_launch.setEnabled(true));
    EXPECT_TRUE(m_launch.isEnabled());
    EXPECT_TRUE(m_launch.setEnabled(true));
    EXPECT_TRUE(m_launch.setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(m_entry));
    EXPECT_FALSE(m_launch.isEnabled());
    EXPECT_TRUE(m_launch.setEnabled(false)) << "nothing to remove is no fault";

    // A link to the same file runs the same program.
    const QString link = m_folder + QStringLiteral("/link");
    // An entry written for the link counts as enabled for the instance holding the real path, so
    // the match is on the file reached, not on the path text.
    ASSERT_TRUE(QFile::link(m_executable, link));
    ASSERT_TRUE(LaunchAtLogin(m_folder + QStringLiteral("/autostart"), link).setEnabled(true));
    EXPECT_TRUE(m_launch.isEnabled());
}

TEST_F(LaunchAtLoginTest, DefaultFolderIsTheAutostartFolderOfTheConfigHome) {
    EXPECT_EQ(LaunchAtLogin().entryPath(),
              velto::test::sandboxRoot() + QStringLiteral("/config/autostart/velto.desktop"));
}

// A foreign entry at the same path reads as off, survives setEnabled(false) byte for byte, and is
// replaced by setEnabled(true).
TEST_F(LaunchAtLoginTest, EntryForAnotherProgramIsNotOursAndIsLeftAlone) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_entry).path()));
    const QByteArray other = "[Desktop Entry]\nType=Application\nExec=/usr/bin/other --tray\n";
    ASSERT_TRUE(writeFile(m_entry, other));
    EXPECT_FALSE(m_launch.isEnabled());
    EXPECT_TRUE(m_launch.setEnabled(false));
    EXPECT_EQ(readFile(m_entry), other);
    ASSERT_TRUE(m_launch.setEnabled(true));
    EXPECT_TRUE(m_launch.isEnabled());
}

TEST_F(LaunchAtLoginTest, EntrySwitchedOffByTheDesktopReadsAsOffUntilEnabledAgain) {
    ASSERT_TRUE(m_launch.setEnabled(true));
    const QByteArray ours = readFile(m_entry);
    for (const QByteArray& off : {QByteArray("Hidden=true\n"), QByteArray("Hidden = true\n"),
                                  QByteArray("X-GNOME-Autostart-enabled=false\n")}) {
        // Starts from the entry as written each time, with its enabled line swapped for one form
        // of switch-off.
        ASSERT_TRUE(
            writeFile(m_entry, QByteArray(ours).replace("X-GNOME-Autostart-enabled=true\n", off)));
        EXPECT_FALSE(m_launch.isEnabled()) << off.toStdString();
    }
    // Enabling again rewrites the switched-off entry so it reads as on.
    ASSERT_TRUE(m_launch.setEnabled(true));
    EXPECT_TRUE(m_launch.isEnabled());
    // Not an entry at all: garbage, or a folder in its place.
    ASSERT_TRUE(writeFile(m_entry, QByteArray("\x00\xff[Desktop Entry]", 17)));
    EXPECT_FALSE(m_launch.isEnabled());
    // A folder at the entry path can be neither read as an entry nor replaced, so enabling fails.
    ASSERT_TRUE(QFile::remove(m_entry) && QDir().mkpath(m_entry));
    EXPECT_FALSE(m_launch.isEnabled());
    EXPECT_FALSE(m_launch.setEnabled(true));
}

TEST_F(LaunchAtLoginTest, UnwritableFolderFailsWithAReason) {
    ASSERT_TRUE(writeFile(m_folder + QStringLiteral("/blocked"), "plain file"));
    LaunchAtLogin launch(m_folder + QStringLiteral("/blocked/autostart"), m_executable);
    const velto::platform::Status result = launch.setEnabled(true);
    ASSERT_FALSE(result);
    // The folder cannot be created because its parent is a plain file; the error text must contain
    // that folder's path.
    EXPECT_TRUE(result.error().contains(m_folder + QStringLiteral("/blocked/autostart")))
        << result.error().toStdString();
    EXPECT_FALSE(launch.isEnabled());
}

TEST_F(LaunchAtLoginTest, EntryCarriesTheIdentityOfTheInstalledMenuEntry) {
    ASSERT_TRUE(m_launch.setEnabled(true));
    const auto written = velto::platform::DesktopEntry::mainGroup(readFile(m_entry));
    // Reads the installed menu entry named by VELTO_DESKTOP_ENTRY; a key missing from the written
    // entry compares as an empty string and so fails.
    const auto menu =
        velto::platform::DesktopEntry::mainGroup(readFile(QStringLiteral(VELTO_DESKTOP_ENTRY)));
    ASSERT_FALSE(menu.empty()) << VELTO_DESKTOP_ENTRY;
    for (const char* key : {"Type", "Name", "GenericName", "Comment", "Icon"}) {
        const QString name = QLatin1String(key);
        ASSERT_TRUE(menu.count(name)) << key;
        EXPECT_EQ(written.count(name) ? written.at(name) : QString(), menu.at(name)) << key;
    }
    // The menu entry runs velto from the PATH; the autostart entry this very file.
    EXPECT_EQ(menu.at(QStringLiteral("Exec")), QStringLiteral("velto"));
    // Exec must parse back to exactly one argument, the full executable path, despite its quotes,
    // dollar sign, backslash and percent sign.
    EXPECT_EQ(velto::platform::DesktopEntry::execArguments(written.at(QStringLiteral("Exec"))),
              QStringList{m_executable});
}
