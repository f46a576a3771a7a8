/*
 * Checks the disk gauge adapter over the recorded desktop. Before start it reports no readings;
 * after start its readings are the first snapshot's figures, with the fullest file system first.
 * Every rate is zero because a single snapshot gives no interval. A second test checks that the
 * plugin module offers its principal class, entry point, id and display name to the host.
 */
#include "DiskPlugin/DiskGaugeAdapter.h"
#include "Gauges/Disk/RecordedDesktop.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(DiskGaugeAdapterTest, ReadingsAreTheSnapshotsFiguresFullestFirst) {
    test::RecordedDesktop desktop;
    test::copy(test::fixture("mountinfo", "ubuntu-desktop.txt"),
               desktop.folder.path() + "/mountinfo");
    test::copy(test::fixture("diskstats", "nvme-desktop-a.txt"),
               desktop.folder.path() + "/diskstats");
    auto source = std::make_shared<DiskMetricsSource>(desktop.inputs());
    DiskGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "nothing read yet";
    adapter.start(3600);
    // Pumps the event loop once after start, as the views update on a later turn.
    QCoreApplication::processEvents();
    using enum ReadingUnit;
    // /home reads 1.0 because only its reserve is left. / and /boot/efi follow in mount order, and
    // the shares, still blocked, give no entries.
    test::expectReadings(test::readingsOf(adapter, *source),
                         {{"disk./home.used", "/home", 1.0, Ratio, 1.0},
                          {"disk./.used", "/", 33.0 / 58, Ratio, 1.0},
                          {"disk./boot/efi.used", "/boot/efi", 11072.0 / 131072, Ratio, 1.0},
                          {"disk.read", "Read", 0, BytesPerSecond},
                          {"disk.write", "Write", 0, BytesPerSecond},
                          {"disk.nvme0n1.read", "nvme0n1 read", 0, BytesPerSecond},
                          {"disk.nvme0n1.write", "nvme0n1 write", 0, BytesPerSecond},
                          {"disk.nvme1n1.read", "nvme1n1 read", 0, BytesPerSecond},
                          {"disk.nvme1n1.write", "nvme1n1 write", 0, BytesPerSecond},
                          {"disk.sda.read", "sda read", 0, BytesPerSecond},
                          {"disk.sda.write", "sda write", 0, BytesPerSecond},
                          {"disk.sr0.read", "sr0 read", 0, BytesPerSecond},
                          {"disk.sr0.write", "sr0 write", 0, BytesPerSecond}});
    // The three main-thread askings are for the local mounts only.
    EXPECT_EQ(desktop.askedOnTheMainThread().size(), 3u) << "no network share was asked";
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(DiskPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    // The fields are the same as for the CPU module: module, principal class, entry point, id
    // "disk" and display name "Disks".
    test::GaugeModule module{VELTO_DISK_PLUGIN_MODULE, "DiskGaugeAdapter", "DiskPluginMain", "disk",
                             "Disks"};
    EXPECT_NE(test::checkGaugeModule(module), nullptr);
}

} // namespace
} // namespace velto
