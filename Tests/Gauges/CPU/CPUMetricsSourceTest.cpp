#include "CPUCore/CPUMetricsSource.h"

#include "Gauges/GaugeKit/FixtureRoot.h"
#include "ProcStatText.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

// Long enough that the timer never fires while a test drives tick() by hand.
constexpr double kManual = 3600.0;
const std::string kA = test::procStat({{.user = 100, .system = 50, .idle = 800}});
const std::string kB = test::procStat({{.user = 105, .system = 53, .idle = 802}}); // 0.8 after kA
const std::string kC = test::procStat({{.user = 105, .system = 53, .idle = 812}}); // 0.0 after kB

const QString kStat = QStringLiteral("proc/stat");

class CPUMetricsSourceTest : public testing::Test {
protected:
    CPUMetricsSourceTest() {
        // Record what latest() held whenever observers were told of a change.
        QObject::connect(source.get(), &Observable::willChange, source.get(),
                         [this] { seenBefore.push_back(source->latest()); });
    }

    /// Sets what proc/stat holds from now on; nothing makes reading it fail.
    void stat(const std::optional<std::string>& text) {
        if (text) {
            root.write(kStat, *text);
        } else {
            root.remove(kStat);
        }
    }
    /// One tick over each text in turn.
    void tickOver(std::initializer_list<std::optional<std::string>> texts) {
        for (const std::optional<std::string>& text : texts) {
            stat(text);
            source->tick();
        }
    }
    double total() const { return source->latest() ? source->latest()->totalUsage : -1.0; }

    test::FixtureRoot root;
    std::shared_ptr<CPUMetricsSource> source = std::make_shared<CPUMetricsSource>(root.folder());
    std::vector<std::optional<CPUSnapshot>> seenBefore;
};

TEST_F(CPUMetricsSourceTest, FirstTickIsABaselineAndEachLaterOnePublishes) {
    EXPECT_FALSE(source->isRunning());
    EXPECT_FALSE(source->latest());
    stat(kA);
    source->start(kManual);
    // Had start() taken a reading, this tick would publish kA against kA.
    tickOver({kA});
    EXPECT_FALSE(source->latest());
    EXPECT_TRUE(seenBefore.empty()) << "start() takes no reading itself";

    tickOver({kB});
    EXPECT_DOUBLE_EQ(total(), 0.8);
    ASSERT_EQ(seenBefore.size(), 1u);
    EXPECT_FALSE(seenBefore[0]) << "observers hear of the change before it is stored";

    tickOver({kC, kC}); // kB -> kC idle, then kC -> kC: an equal value still notifies
    EXPECT_EQ(seenBefore.size(), 3u);
    EXPECT_EQ(total(), 0.0);
}

TEST_F(CPUMetricsSourceTest, FailedOrMalformedReadingSkipsTheTick) {
    source->start(kManual);
    // A missing file sets no baseline: kA is the first one, so nothing publishes yet.
    tickOver(
        {std::nullopt, kA, std::nullopt, std::string("garbage"), std::string("cpu 0\ncpu0 1\n")});
    EXPECT_FALSE(source->latest());
    EXPECT_TRUE(seenBefore.empty());
    tickOver({kB}); // the interval spans the skipped ticks: kA to kB
    EXPECT_DOUBLE_EQ(total(), 0.8);
    EXPECT_EQ(seenBefore.size(), 1u);
}

TEST_F(CPUMetricsSourceTest, StopAndRestartKeepTheLastSnapshot) {
    source->start(kManual);
    tickOver({kA, kB});
    source->stop();
    EXPECT_FALSE(source->isRunning());
    tickOver({kC, kB}); // a stopped source does no work: two ticks would publish
    source->stop();
    EXPECT_DOUBLE_EQ(total(), 0.8);
    EXPECT_EQ(seenBefore.size(), 1u);

    source->start(kManual);
    source->start(kManual); // restarting a running source is stop() and start()
    // kC: only the new run's baseline, since stop() forgot kB.
    tickOver({kC});
    EXPECT_DOUBLE_EQ(total(), 0.8);
    tickOver({kB}); // kB after kC: every counter fell, an empty interval
    EXPECT_EQ(total(), 0.0);
    EXPECT_EQ(seenBefore.size(), 2u);
}

TEST_F(CPUMetricsSourceTest, ProcessorGoingOfflineLeavesTheOthersPaired) {
    source->start(kManual);
    tickOver({std::string("cpu 0\ncpu0 0 0 0 0\ncpu1 0 0 0 100\ncpu2 0 0 0 0\n"),
              // cpu2 was half busy; compared with cpu1's counters it would read fully busy.
              std::string("cpu 0\ncpu0 10 0 0 0\ncpu2 0 0 5 5\n")});
    EXPECT_EQ(source->latest()->perCoreUsage, (std::vector<double>{1.0, 0.5}));
    tickOver({std::string("cpu 1 2 3 4\n")}); // no processors at all
    EXPECT_TRUE(source->latest()->perCoreUsage.empty());
    EXPECT_EQ(total(), 0.0);
}

TEST_F(CPUMetricsSourceTest, TimerTicksEveryIntervalUntilStoppedOrDestroyed) {
    stat(kA);
    source->start(0.02);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->latest().has_value(); }, 5000));
    EXPECT_EQ(total(), 0.0) << "kA against kA";
    source->stop();
    // From here on every second tick would publish: kB against kA, then alternating.
    const std::size_t before = seenBefore.size();
    stat(kB);
    QTest::qWait(100);
    EXPECT_EQ(seenBefore.size(), before);

    // A period that is not positive falls back to one second instead of spinning.
    for (double interval : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        source->start(interval);
        QTest::qWait(50);
        EXPECT_EQ(seenBefore.size(), before) << interval;
    }

    source->start(0.01);
    std::weak_ptr<CPUMetricsSource> weak = source;
    source.reset();
    EXPECT_TRUE(weak.expired());
    QTest::qWait(50); // a destroyed source is never ticked: the sanitizers would see it
}

TEST(CPUMetricsSourceFileTest, ReadsTheFixtureFilesAndTheLiveProcStat) {
    test::FixtureRoot root;
    CPUMetricsSource source(root.folder());
    std::size_t changes = 0;
    QObject::connect(&source, &Observable::willChange, &source, [&] { ++changes; });
    source.start(kManual);
    source.tick(); // not there yet: skipped, no baseline
    for (const char* name : {"/debian12-2cpu-vm-a.txt", "/debian12-2cpu-vm-b.txt"}) {
        QFile fixture(QStringLiteral(VELTO_PROC_STAT_FIXTURES) + QLatin1String(name));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        root.write(QStringLiteral("proc/stat"), fixture.readAll().toStdString());
        source.tick();
    }
    // cpu0 spent 100 ticks idle; cpu1 100 idle and 2 in system time.
    ASSERT_TRUE(source.latest());
    EXPECT_EQ(changes, 1u);
    EXPECT_EQ(source.latest()->perCoreUsage, (std::vector<double>{0.0, 2.0 / 102.0}));

    CPUMetricsSource live;
    live.start(kManual);
    live.tick();
    live.tick();
    ASSERT_TRUE(live.latest()) << "/proc/stat unreadable or not understood";
    EXPECT_FALSE(live.latest()->perCoreUsage.empty());
}

} // namespace
} // namespace velto
