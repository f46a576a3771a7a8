#include "RAMCore/RAMMetricsSource.h"

#include "Gauges/GaugeKit/FixtureRoot.h"
#include "MemInfoText.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velto {
namespace {

// Long enough that the timer never fires while a test drives tick() by hand.
constexpr double kManual = 3600.0;
const QString kMemInfo = QStringLiteral("proc/meminfo");
// Sizes in whole 64 KiB, so that every page size up to that gives exact pages.
const std::string kHalf =
    test::memInfo({.total = 6400, .free = 1600, .available = 3200, .wired = 640});
const std::string kFull = test::memInfo({.total = 6400, .wired = 640});

class RAMMetricsSourceTest : public testing::Test {
protected:
    RAMMetricsSourceTest() {
        QObject::connect(source.get(), &Observable::willChange, source.get(),
                         [this] { seenBefore.push_back(source->latest()); });
    }
    double used() const { return source->latest() ? source->latest()->usedFraction() : -1.0; }
    /// One tick over each text in turn; none makes reading proc/meminfo fail.
    void tickOver(std::initializer_list<std::optional<std::string>> texts) {
        for (const std::optional<std::string>& text : texts) {
            if (text) {
                root.write(kMemInfo, *text);
            } else {
                root.remove(kMemInfo);
            }
            source->tick();
        }
    }

    test::FixtureRoot root;
    std::shared_ptr<RAMMetricsSource> source = std::make_shared<RAMMetricsSource>(root.folder());
    std::vector<std::optional<RAMSnapshot>> seenBefore;
};

TEST_F(RAMMetricsSourceTest, StartPublishesAtOnceAndAFailedTickKeepsTheSnapshot) {
    root.write(kMemInfo, kHalf);
    source->start(kManual);
    EXPECT_DOUBLE_EQ(used(), 0.5);
    EXPECT_EQ(source->latest()->freeBytes, 1600ull * 1024);
    ASSERT_EQ(seenBefore.size(), 1u);
    EXPECT_FALSE(seenBefore[0]) << "observers hear of the change before it is stored";

    root.write(kMemInfo, kFull);
    source->start(kManual); // a restart reads at once too
    EXPECT_EQ(used(), 1.0);
    tickOver({std::nullopt, "garbage", "MemTotal: 800 kB\n"});
    EXPECT_EQ(used(), 1.0);
    EXPECT_EQ(seenBefore.size(), 2u);
    tickOver({kHalf});
    EXPECT_DOUBLE_EQ(used(), 0.5);
}

TEST_F(RAMMetricsSourceTest, StopKeepsTheSnapshotAndEndsTheTimer) {
    root.write(kMemInfo, kHalf);
    source->start(0.02);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seenBefore.size() >= 3; }, 5000));
    source->stop();
    source->stop();
    const std::size_t before = seenBefore.size();
    tickOver({kFull}); // a stopped source does no work
    QTest::qWait(60);
    EXPECT_EQ(seenBefore.size(), before);
    EXPECT_DOUBLE_EQ(used(), 0.5);

    source->start(0.0); // not positive: one second, not a spinning timer
    EXPECT_EQ(seenBefore.size(), before + 1);
    std::weak_ptr<RAMMetricsSource> weak = source;
    source.reset();
    EXPECT_TRUE(weak.expired());
    QTest::qWait(50); // a destroyed source is never ticked: the sanitizers would see it
}

TEST(RAMMetricsSourceFileTest, ReadsTheLiveMemInfoAndSkipsAMissingFile) {
    test::FixtureRoot root;
    RAMMetricsSource source(root.folder());
    source.start(kManual); // not there yet
    EXPECT_FALSE(source.latest());

    RAMMetricsSource live;
    live.start(kManual);
    ASSERT_TRUE(live.latest()) << "/proc/meminfo unreadable or not understood";
    EXPECT_GT(live.latest()->totalBytes, live.latest()->freeBytes);
}

// This machine's own meminfo, read once and handed to the source: what it shows as
// used is what `free` computes from the same text, MemTotal - MemAvailable, in whole
// pages of the kernel's size.
TEST(RAMMetricsSourceFileTest, TheLiveUsedFigureIsWhatFreeComputes) {
    QFile file(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const std::string text = file.readAll().toStdString();
    const std::string lines = "\n" + text;
    const auto kib = [&](const char* key) {
        const std::size_t at = lines.find(std::string("\n") + key + ":");
        return at == std::string::npos ? 0ull : std::stoull(lines.substr(lines.find(':', at) + 1));
    };
    const std::uint64_t usedKiB = kib("MemTotal") - kib("MemAvailable");
    const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    test::FixtureRoot root;
    root.write(kMemInfo, text);
    RAMMetricsSource source(root.folder());
    source.start(kManual);
    ASSERT_TRUE(source.latest());
    const RAMSnapshot& snapshot = *source.latest();
    EXPECT_EQ(snapshot.wiredBytes + snapshot.activeBytes + snapshot.compressedBytes,
              usedKiB * 1024 / pageSize * pageSize);
    std::printf("used %llu KiB of %llu KiB, %.1f%%\n", static_cast<unsigned long long>(usedKiB),
                static_cast<unsigned long long>(snapshot.totalBytes / 1024),
                snapshot.usedFraction() * 100.0);
}

} // namespace
} // namespace velto
