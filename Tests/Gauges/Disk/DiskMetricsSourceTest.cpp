/*
 * Runs DiskMetricsSource over a RecordedDesktop: a folder with copied mountinfo and diskstats
 * fixtures, plus recorded file-system answers whose network shares stay blocked until open is
 * called. Starting takes a snapshot at once. Local mounts are asked on the main thread, while each
 * share is asked once on another thread and reads as not responding after a deadline. Each tick
 * rereads the files, so rates need two ticks within one run. The second test checks that
 * DiskReadingList writes the fullest file system first, then the total and per-disk rates.
 */
#include "DiskCore/DiskMetricsSource.h"

#include "DiskCore/DiskReadingList.h"
#include "Gauges/Disk/RecordedDesktop.h"

#include <QFile>
#include <VeltoPluginKit/ReadingListWriter.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace velto {
namespace {

using test::copy;
using test::fixture;
using test::RecordedDesktop;

TEST(DiskMetricsSourceTest, TicksOverARecordedDesktop) {
    RecordedDesktop machine;
    ASSERT_TRUE(machine.folder.isValid());
    copy(fixture("mountinfo", "ubuntu-desktop.txt"), machine.folder.path() + "/mountinfo");
    copy(fixture("diskstats", "nvme-desktop-a.txt"), machine.folder.path() + "/diskstats");
    DiskMetricsSource source(machine.inputs());
    source.start(3600);
    // start itself makes the first snapshot, before any tick.
    ASSERT_TRUE(source.latest());
    EXPECT_EQ(machine.askedOnTheMainThread(), (std::vector<std::string>{"/", "/boot/efi", "/home"}))
        << "the network shares must never be asked on the main thread";
    // Waits until each of the three shares has been asked away from the main thread.
    ASSERT_TRUE(machine.waitForAskingsElsewhere(3));
    const DiskSnapshot& first = *source.latest();
    ASSERT_EQ(first.fileSystems.size(), 3u) << "the shares have not answered yet";
    EXPECT_TRUE(first.notResponding.empty()) << "within the deadline";
    // fullest is an index into fileSystems.
    EXPECT_EQ(first.fullest, 2u) << "/home, where only the reserve is left";
    ASSERT_EQ(first.disks.size(), 4u);
    EXPECT_EQ(first.total, (DiskRate{"total", 0, 0})) << "no interval yet";

    // Past the deadline the shares read as not responding, and are not asked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    copy(fixture("diskstats", "nvme-desktop-b.txt"), machine.folder.path() + "/diskstats");
    // The second diskstats gives the first interval, so the disks now have rates.
    source.tick();
    const DiskSnapshot& second = *source.latest();
    std::vector<std::string> late;
    for (const Mount& mount : second.notResponding) {
        late.push_back(mount.mountPoint);
    }
    EXPECT_EQ(late,
              (std::vector<std::string>{"/mnt/nas", "/mnt/backup share", "/home/alice/remote"}));
    EXPECT_EQ(second.fileSystems.size(), 3u);
    EXPECT_GT(second.disks[0].readBytesPerSecond, 0.0);
    // The fixtures differ on nvme0n1 by 10000 read and 4096 written sectors, so this ratio holds
    // whatever interval was measured.
    EXPECT_DOUBLE_EQ(second.disks[0].readBytesPerSecond / second.disks[0].writtenBytesPerSecond,
                     10000.0 / 4096);
    EXPECT_EQ(second.disks[2].writtenBytesPerSecond, 0.0);
    // Only nvme0n1 and sda read anything, so the total read is their sum.
    EXPECT_DOUBLE_EQ(second.total.readBytesPerSecond,
                     second.disks[0].readBytesPerSecond + second.disks[2].readBytesPerSecond);

    // Once the server answers, the shares take their places in mountinfo order.
    machine.open();
    std::vector<std::string> shown;
    // Polls up to 100 times, 20 ms apart, because the shares answer on other threads.
    for (int attempt = 0; attempt < 100 && shown.size() != 6; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source.tick();
        shown.clear();
        for (const MountSpace& fileSystem : source.latest()->fileSystems) {
            shown.push_back(fileSystem.mount.mountPoint);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"/", "/boot/efi", "/home", "/mnt/nas",
                                               "/mnt/backup share", "/home/alice/remote"}));
    EXPECT_TRUE(source.latest()->notResponding.empty());
    EXPECT_EQ(machine.askedElsewhere().size(), 3u) << "one asking each, however long it took";
    const std::vector<std::string> asked = machine.askedOnTheMainThread();
    // isRemote picks out the share mount points, and none of them was ever asked on the main
    // thread.
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), &RecordedDesktop::isRemote));

    // A new run measures no interval across the pause.
    source.stop();
    source.start(3600);
    EXPECT_EQ(source.latest()->total, (DiskRate{"total", 0, 0}));

    // Files that cannot be read give an empty tick, not a stale one.
    QFile::remove(machine.folder.path() + "/mountinfo");
    QFile::remove(machine.folder.path() + "/diskstats");
    source.tick();
    // With both files gone, the snapshot equals a default DiskSnapshot.
    EXPECT_EQ(*source.latest(), DiskSnapshot{});
}

TEST(DiskMetricsSourceTest, ReadingsPutTheFullestFirst) {
    // Builds a file system with only the mount point and used ratio set.
    const auto fileSystem = [](const char* point, double ratio) {
        return MountSpace{.mount = {.root = "/", .mountPoint = point},
                          .space = {.usedRatio = ratio}};
    };
    // .fullest = 1 names /home, which the list writes before / and /boot; those two keep their
    // order.
    DiskSnapshot snapshot{
        .fileSystems = {fileSystem("/", 0.5), fileSystem("/home", 0.9), fileSystem("/boot", 0.2)},
        .disks = {{"nvme0n1", 100, 200}, {"sda", 1, 2}},
        .total = {"total", 101, 202},
        .fullest = 1,
    };
    ReadingList list;
    ReadingListWriter writer(list);
    DiskReadingList::write(writer, snapshot);
    // The same list is filled again below.
    writer.finish();
    std::vector<QString> keys;
    for (const Reading& reading : list) {
        keys.push_back(reading.key);
    }
    EXPECT_EQ(keys,
              (std::vector<QString>{"disk./home.used", "disk./.used", "disk./boot.used",
                                    "disk.read", "disk.write", "disk.nvme0n1.read",
                                    "disk.nvme0n1.write", "disk.sda.read", "disk.sda.write"}));
    EXPECT_EQ(list[0].label, "/home");
    EXPECT_EQ(list[0].value, 0.9);
    EXPECT_EQ(list[0].unit, ReadingUnit::Ratio);
    EXPECT_EQ(list[0].maximum, 1.0);
    // Index 4 is disk.write, which holds the total's 202 written bytes per second.
    EXPECT_EQ(list[4].value, 202.0);
    EXPECT_EQ(list[4].unit, ReadingUnit::BytesPerSecond);
    EXPECT_EQ(list[5].label, "nvme0n1 read");

    // Without file systems the rates stand alone, the total first.
    ReadingListWriter again(list);
    // Writing into the filled list leaves only the new entries after finish.
    DiskReadingList::write(again, DiskSnapshot{});
    again.finish();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, "disk.read");
}

} // namespace
} // namespace velto
