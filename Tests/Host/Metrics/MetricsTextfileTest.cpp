/*
 * Tests that the velto.prom textfile is replaced atomically and that kit readings map onto
 * exposition readings. MetricsTextfile::write returns an empty QString on success and a message
 * otherwise. The first test runs a reader thread against sixty alternating writes. The next two
 * check that a bad target or an unwritable folder leaves the earlier text in place. The last test
 * appends a ReadingList through MetricsReadings::append onto a non-empty vector, then renders the
 * exposition text and checks it.
 */
#include "Metrics/MetricsTextfile.h"

#include "ExpositionChecker.h"
#include "Metrics/MetricsReadings.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

namespace velto {
namespace {

// Builds 20000 lines of about 45 bytes each, so nearly 900 KB, large enough that a write in place
// would span many reads. The fill character makes the two texts differ on every line.
QByteArray bigText(char fill) {
    QByteArray text;
    for (int i = 0; i < 20000; ++i) {
        text += "velto_fill_" + QByteArray(1, fill) + "{n=\"" + QByteArray::number(i) + "\"} " +
                QByteArray(20, '1') + '\n';
    }
    return text;
}

// A reader polling the file while it is replaced again and again sees one whole text
// or the other, never a mix or a part.
TEST(MetricsTextfileTest, AReaderNeverSeesAHalfWrittenFile) {
    const QString folder = test::makeTempFolder(QStringLiteral("textfile"));
    const std::string path = QDir(folder).filePath(QStringLiteral("velto.prom")).toStdString();
    // The two texts alternate, so every write changes the content; the std::string copies are what
    // the reader's bytes are compared against.
    const QByteArray texts[] = {bigText('a'), bigText('b')};
    const std::string wholes[] = {texts[0].toStdString(), texts[1].toStdString()};

    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> torn = 0;
    // The reader loops until done and counts every complete read. A failed open is skipped rather
    // than counted as torn.
    std::thread reader([&] {
        while (!done) {
            std::ifstream file(path, std::ios::binary);
            if (!file) {
                continue;
            }
            // Reads to end of file in binary mode so the bytes compare exactly with the written
            // text.
            const std::string seen{std::istreambuf_iterator<char>(file), {}};
            ++reads;
            if (seen != wholes[0] && seen != wholes[1]) {
                ++torn;
            }
        }
    });
    // Sixty writes, with the text chosen by i % 2; each must return an empty string, meaning
    // success.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(MetricsTextfile::write(folder, texts[i % 2]), QString());
    }
    // done is set before join so the reader's loop ends; the counters are read only after join, so
    // no read is still in flight.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // A positive read count shows the race really took place and the reader did get the file.
    EXPECT_GT(reads, 0);
    // Only the file itself is left: no temporary beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("velto.prom")});
}

// Three bad targets: a folder that does not exist, an empty path, and the existing file used as if
// it were a folder. Each must return a non-empty error and leave the first text unchanged.
TEST(MetricsTextfileTest, AFolderThatCannotTakeItLeavesTheOldFile) {
    const QString folder = test::makeTempFolder(QStringLiteral("textfile"));
    ASSERT_EQ(MetricsTextfile::write(folder, "velto_x 1\n"), QString());

    EXPECT_NE(MetricsTextfile::write(folder + QStringLiteral("/missing"), "velto_x 2\n"),
              QString());
    EXPECT_NE(MetricsTextfile::write(QString(), "velto_x 2\n"), QString());
    const QString file = QDir(folder).filePath(QStringLiteral("velto.prom"));
    EXPECT_NE(MetricsTextfile::write(file, "velto_x 2\n"), QString());

    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "velto_x 1\n");
}

// A folder the writer may not write into: the temporary cannot be made beside the file,
// and the old text stays. Root may write anywhere, so this runs unprivileged.
TEST(MetricsTextfileTest, AFolderWithoutWritePermissionKeepsTheOldFile) {
    // Permission bits do not restrain root, so the write would succeed there.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write into any folder";
    }
    const QString folder = test::makeTempFolder(QStringLiteral("textfile"));
    ASSERT_EQ(MetricsTextfile::write(folder, "velto_x 1\n"), QString());
    // Read and execute only: the folder can still be listed and entered, but no new entry can be
    // created in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_NE(MetricsTextfile::write(folder, "velto_x 2\n"), QString());
    // Write permission is given back so the temporary folder stays removable after the test.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile kept(QDir(folder).filePath(QStringLiteral("velto.prom")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "velto_x 1\n");
}

// The kit's readings reach the exposition with their units and UTF-8 texts.
TEST(MetricsReadingsTest, KitReadingsKeepUnitsAndTexts) {
    using Unit = MetricsExposition::Unit;
    // Nine readings, one per ReadingUnit, given as key, label, value, unit and an optional
    // maximum; the fan reading and the ones after it have no maximum. The disk key and label hold
    // a non-ASCII letter to check UTF-8 conversion.
    const ReadingList readings = {
        {QStringLiteral("cpu.total"), QStringLiteral("CPU"), 0.5, ReadingUnit::Ratio, 1.0},
        {QStringLiteral("disk./mnt/Müll.used"), QStringLiteral("/mnt/Müll"), 0.25,
         ReadingUnit::Ratio, 1.0},
        {QStringLiteral("sensors.coretemp.package"), QStringLiteral("Package"), 50,
         ReadingUnit::DegreesCelsius, 100},
        {QStringLiteral("sensors.thinkpad.fan1"), QStringLiteral("Fan"), 2000,
         ReadingUnit::RevolutionsPerMinute},
        {QStringLiteral("ram.used"), QStringLiteral("Memory"), 1, ReadingUnit::Bytes},
        {QStringLiteral("network.rx"), QStringLiteral("Download"), 1, ReadingUnit::BytesPerSecond},
        {QStringLiteral("battery.BAT0.power"), QStringLiteral("Power"), 1, ReadingUnit::Watts},
        {QStringLiteral("battery.BAT0.timeToFull"), QStringLiteral("Full"), 1,
         ReadingUnit::Seconds},
        {QStringLiteral("mail.unread"), QStringLiteral("Mail"), 3, ReadingUnit::Count},
    };
    // Starts with one entry already in the vector, to show that append adds after what is there
    // rather than replacing it.
    std::vector<MetricsExposition::Reading> out = {{"first", "", 1, Unit::Count}};
    MetricsReadings::append(out, readings);
    // One existing entry plus nine appended gives 10.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0].key, "first");
    // Expected unit for each reading, in the same order; DegreesCelsius maps to Unit::Celsius and
    // the other units keep their names.
    const Unit units[] = {
        Unit::Ratio, Unit::Ratio,          Unit::Celsius, Unit::RevolutionsPerMinute,
        Unit::Bytes, Unit::BytesPerSecond, Unit::Watts,   Unit::Seconds,
        Unit::Count};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(out[i + 1].unit, units[i]) << i;
        EXPECT_EQ(out[i + 1].value, readings[i].value);
    }
    // The non-ASCII letter comes out as its two UTF-8 bytes, in both key and label.
    EXPECT_EQ(out[2].key, "disk./mnt/M\xc3\xbcll.used");
    EXPECT_EQ(out[2].label, "/mnt/M\xc3\xbcll");
    // out[4] is the fan reading, which was given no maximum, so its maximum is NaN.
    EXPECT_TRUE(std::isnan(out[4].maximum));

    // Renders with an empty second argument. The disk reading must appear with its mountpoint
    // label and value 0.25, and the whole text must pass the checker, which returns an empty
    // string when it finds no fault.
    const std::string text = MetricsExposition::exposition(out, {});
    EXPECT_NE(text.find("velto_disk_used_ratio{mountpoint=\"/mnt/M\xc3\xbcll\"} 0.25\n"),
              std::string::npos);
    EXPECT_EQ(test::expositionFault(text), "") << text;
}

} // namespace
} // namespace velto
