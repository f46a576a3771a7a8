/*
 * Tests ProcFileReader on two kinds of file. On /proc/uptime it keeps one descriptor and rereads
 * it from its start on each read(). On an ordinary file replaced under its path, each read sees
 * the new file and leaves no descriptor to it open.
 */
#include "GaugeKit/ProcFileReader.h"

#include "OpenDescriptors.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace velto {
namespace {

// The first space-separated field of /proc/uptime, in seconds.
double uptimeOf(std::string_view text) {
    return std::stod(std::string(text.substr(0, text.find(' '))));
}

TEST(ProcFileReaderTest, KeepsAProcFileOpenAndReadsItAfreshEachTime) {
    ProcFileReader reader("/proc/uptime");
    const std::optional<std::string_view> first = reader.read();
    ASSERT_TRUE(first);
    const double before = uptimeOf(*first);
    EXPECT_EQ(test::openDescriptorsTo("/proc/uptime"), 1);
    // The pause lets uptime advance, so a reread that returned the old text would fail the
    // comparison below.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::optional<std::string_view> second = reader.read();
    ASSERT_TRUE(second) << "the kept descriptor must be read again from its start";
    EXPECT_GT(uptimeOf(*second), before);
}

TEST(ProcFileReaderTest, FollowsAnOrdinaryFileReplacedUnderItsPath) {
    const QString path = test::makeTempFolder() + QStringLiteral("/stat");
    ProcFileReader reader(path.toStdString());
    EXPECT_FALSE(reader.read()) << "not there yet";
    for (const char* text : {"first", "second, longer"}) {
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_EQ(reader.read(), std::string_view(text));
        // No descriptor to the path is left open after reading an ordinary file, which lets a
        // replaced file be seen.
        EXPECT_EQ(test::openDescriptorsTo(path.toStdString()), 0);
    }
}

} // namespace
} // namespace velto
