/*
 * Builds the disk views on a DiskMetricsSource fed by the recorded Ubuntu desktop, checks the
 * label texts by object name and renders each view to an image. The detail test ticks twice with
 * different diskstats so that rates appear, then removes both input files to reach the empty
 * state. The free and share texts follow from the statFs figures in RecordedDesktop.
 */
#include "DiskCore/DiskDetailView.h"
#include "DiskCore/DiskGaugeFormat.h"
#include "DiskCore/DiskMenuBarView.h"
#include "Gauges/Disk/RecordedDesktop.h"
#include "Gauges/GaugeKit/ViewTestParts.h"

#include <GaugeKit/UsageBar.h>
#include <QLabel>
#include <gtest/gtest.h>
#include <thread>

namespace velto {
namespace {

using test::copy;
using test::fixture;
using test::kLoadRed;
using test::render;

// Copies the fixtures into the desktop's temporary folder before making the source, because the
// source's inputs point at those copies.
struct StartedDesktop : test::RecordedDesktop {
    std::shared_ptr<DiskMetricsSource> source;

    StartedDesktop() {
        copy(fixture("mountinfo", "ubuntu-desktop.txt"), folder.path() + "/mountinfo");
        copy(fixture("diskstats", "nvme-desktop-a.txt"), folder.path() + "/diskstats");
        source = std::make_shared<DiskMetricsSource>(inputs());
    }
};

// Collects the texts of all labels with the given object name, in findChildren order.
QStringList texts(const QWidget& view, const char* name) {
    QStringList found;
    for (const QLabel* label : view.findChildren<QLabel*>(QLatin1String(name))) {
        found << label->text();
    }
    return found;
}

TEST(DiskViewTest, DetailListsFileSystemsAndDisks) {
    StartedDesktop desktop;
    DiskDetailView view(desktop.source);
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(&view));
    desktop.source->start(3600);
    // The network shares do not answer within the deadline.
    ASSERT_TRUE(desktop.waitForAskingsElsewhere(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Swaps in a second diskstats with different counters, so this tick has rates to show.
    copy(fixture("diskstats", "nvme-desktop-b.txt"), desktop.folder.path() + "/diskstats");
    desktop.source->tick();
    QCoreApplication::processEvents();

    EXPECT_EQ(texts(view, "caption"),
              (QStringList{"/", "/boot/efi", "/home", "/mnt/nas", "/mnt/backup share",
                           "/home/alice/remote", "nvme0n1", "nvme1n1", "sda", "sr0"}));
    EXPECT_EQ(texts(view, "notResponding"), QStringList(3, QStringLiteral("Not responding")));
    // For /, 57% fits used over used plus available: 33M of 58M blocks. /home has no blocks
    // available, so it shows 100% and 0 bytes free.
    EXPECT_EQ(texts(view, "share"), (QStringList{"57%", "8%", "100%"}));
    EXPECT_EQ(texts(view, "free"),
              (QStringList{"95.37 GiB free of 232.7 GiB", "468.8 MiB free of 512 MiB",
                           "0 bytes free of 930.79 GiB"}));
    // Only the three measured shares get bars; the last one is /home.
    const auto bars = view.findChildren<UsageBar*>();
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[2]->value(), 1.0);
    EXPECT_EQ(bars[2]->tint(), kLoadRed) << "a full /home is drawn red";
    EXPECT_EQ(texts(view, "heading"), (QStringList{"Read", "Write"}));
    // There is one read entry per whole disk; nvme1n1, the second, reads 0.0 B/s.
    const QStringList read = texts(view, "read");
    ASSERT_EQ(read.size(), 4);
    EXPECT_TRUE(read[0].endsWith(QStringLiteral("MB/s"))) << read[0].toStdString();
    EXPECT_EQ(read[1], QStringLiteral("0.0 B/s"));
    EXPECT_EQ(texts(view, "written")[1], QStringLiteral("0.0 B/s"));
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(&view));
    render(view, "disk-detail-ubuntu-desktop.png");

    // Nothing measurable: the text says so.
    QFile::remove(desktop.folder.path() + "/mountinfo");
    QFile::remove(desktop.folder.path() + "/diskstats");
    desktop.source->tick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("noFileSystems"))->isVisibleTo(&view));
    EXPECT_TRUE(texts(view, "caption").isEmpty());
    render(view, "disk-detail-none.png");
}

TEST(DiskViewTest, MenuBarShowsTheFullestShare) {
    StartedDesktop desktop;
    // The fullest share is /home at 100%, and that figure must appear among the bar's labels.
    DiskMenuBarView view(desktop.source);
    desktop.source->start(3600);
    QCoreApplication::processEvents();
    QStringList shown;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        shown << label->text();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("100%"))) << shown.join('|').toStdString();
    render(view, "disk-menubar.png");
}

TEST(DiskViewTest, Texts) {
    // 1536 MiB is 1.5 GiB. The rate also divides by 1024, so 1536 B/s reads as 1.5 KB/s.
    EXPECT_EQ(DiskGaugeFormat::freeOf(1536ull << 20, 100ull << 30),
              QStringLiteral("1.5 GiB free of 100 GiB"));
    EXPECT_EQ(DiskGaugeFormat::rate(1536), QStringLiteral("1.5 KB/s"));
}

} // namespace
} // namespace velto
