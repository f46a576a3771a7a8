/*
 * Drives GPUMetricsSource over a temporary sysfs tree and a chosen NVIDIA library path. The tests
 * expect DRM cards first, in card-number order, then NVML GPUs in their own index order, and a
 * snapshot on each reading whose utilization is the busiest accelerator. Tests call tick() by
 * hand, with a timer period long enough never to fire. GPUNvmlTest sets VELTO_FAKE_NVML per case
 * and clears it in its destructor. FakeNvmlProbe keeps the fake library loaded, so its session and
 * init counters can still be read after the source unloads it.
 */
#include "GPUCore/GPUMetricsSource.h"

#include "GPUFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

namespace velto {
namespace {

// Long enough that the timer never fires while a test drives tick() by hand.
constexpr double kManual = 3600.0;
// A path that cannot load, so only the DRM tree contributes accelerators.
constexpr const char* kNoLibrary = "/nonexistent/libnvidia-ml.so.1";

// Empty both before the first snapshot and when a snapshot has no figure.
std::optional<double> utilization(const GPUMetricsSource& source) {
    return source.latest() ? source.latest()->utilization : std::nullopt;
}

std::vector<GPUAccelerator> accelerators(const GPUMetricsSource& source) {
    return source.latest() ? source.latest()->accelerators : std::vector<GPUAccelerator>{};
}

TEST(GPUMetricsSourceTest, EveryDrmCardInNumberOrderTheHighestIsTheReading) {
    const QString root = test::makeRootWithCards({
        {"card0", std::nullopt}, // no counter, as with nvidia-drm or virtio-gpu
        {"card0-DP-1", "90\n"},  // a connector, not a card
        {"renderD128", "91\n"},  // a render node
        {"card2", "garbage\n"},
        {"card3", "20\n"},
        {"card10", "70\n"}, // after card3, though it sorts before it by name
    });
    // With a driver link, an accelerator is named after its driver. card3 and card10 are the only
    // entries that yield readings here.
    test::setDriver(root, "card3", "i915");
    test::setDriver(root, "card10", "amdgpu");
    GPUMetricsSource source(root.toStdString(), kNoLibrary);
    source.start(kManual);
    // 0.7 comes from card10's 70 beating card3's 20. card10 is listed after card3 although
    // "card10" sorts first as text.
    EXPECT_EQ(utilization(source), 0.7);
    EXPECT_EQ(accelerators(source), (std::vector<GPUAccelerator>{{QStringLiteral("i915"), 0.2},
                                                                 {QStringLiteral("amdgpu"), 0.7}}));
    test::setBusyPercent(root, "card10", "10\n");
    source.tick();
    EXPECT_EQ(utilization(source), 0.2) << "the reading follows whichever card is busiest";
    test::setBusyPercent(root, "card3", std::nullopt);
    test::setBusyPercent(root, "card10", "70\n");
    source.tick();
    EXPECT_EQ(utilization(source), 0.7);
    // card3 lost its counter, so it drops out rather than keeping its old value.
    EXPECT_EQ(accelerators(source).size(), 1u);
    test::setBusyPercent(root, "card10", std::nullopt);
    source.tick();
    ASSERT_TRUE(source.latest());
    // The snapshot still exists but carries no figure, so the earlier 0.7 is not shown any longer.
    EXPECT_FALSE(source.latest()->utilization) << "a silent reading replaces the last value";
    EXPECT_TRUE(source.latest()->accelerators.empty());
}

TEST(GPUMetricsSourceTest, EveryReadingPublishesAFreshSnapshot) {
    GPUMetricsSource source(test::makeTempFolder().toStdString(), kNoLibrary);
    int notified = 0;
    QObject::connect(&source, &Observable::willChange, &source, [&] { ++notified; });
    // Before start() the source does not publish, so willChange does not fire and no snapshot
    // appears.
    source.tick(); // a stopped source does no work
    EXPECT_FALSE(source.latest());

    const auto before = GPUSnapshot::Clock::now();
    source.start(kManual);
    ASSERT_TRUE(source.latest()) << "start() reads at once";
    EXPECT_FALSE(source.latest()->utilization);
    EXPECT_GE(source.latest()->timestamp, before);
    EXPECT_LE(source.latest()->timestamp, GPUSnapshot::Clock::now());
    source.tick();
    // One notification from start() and one from this tick make 2.
    EXPECT_EQ(notified, 2) << "an unchanged reading publishes too";

    source.start(0.01);
    // With a 0.01 s period the timer itself must publish several times within the 5 s limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notified >= 6; }, 5000));
    source.stop();
    const int seen = notified;
    // 50 ms is far shorter than one second, so only start()'s immediate reading can arrive:
    // exactly one more notification.
    source.start(0.0); // not a positive period: one second, not a spinning timer
    QTest::qWait(50);
    EXPECT_EQ(notified, seen + 1);
    source.stop();
    EXPECT_TRUE(source.latest()) << "stop() keeps the last snapshot";
}

class GPUNvmlTest : public testing::Test {
protected:
    ~GPUNvmlTest() override { qunsetenv("VELTO_FAKE_NVML"); }
    static void report(const char* mode) { qputenv("VELTO_FAKE_NVML", mode); }

    // The only card has no counter, so every walk goes on to NVML.
    const std::string silentRoot = test::makeRootWithCards({{"card0", std::nullopt}}).toStdString();
};

TEST_F(GPUNvmlTest, NvidiaGpusComeAfterTheCardsInTheirOwnOrder) {
    test::FakeNvmlProbe probe(VELTO_FAKE_NVML);
    report("x,20,70");
    GPUMetricsSource source(silentRoot, VELTO_FAKE_NVML);
    source.start(kManual);
    EXPECT_EQ(utilization(source), 0.7);
    // "x,20,70": GPU 0 has no counter and is left out. GPUs 1 and 2 keep their library indices in
    // their names.
    EXPECT_EQ(accelerators(source),
              (std::vector<GPUAccelerator>{{QStringLiteral("NVIDIA Fake GPU 1"), 0.2},
                                           {QStringLiteral("NVIDIA Fake GPU 2"), 0.7}}));
    report("35");
    // Set for this one tick only. 1536 and 8192 MiB become bytes through a shift by 20.
    qputenv("VELTO_FAKE_NVML_MEMORY", "1536,8192");
    source.tick();
    qunsetenv("VELTO_FAKE_NVML_MEMORY");
    EXPECT_EQ(utilization(source), 0.35);
    EXPECT_EQ(accelerators(source),
              (std::vector<GPUAccelerator>{
                  {QStringLiteral("NVIDIA Fake GPU 0"), 0.35, 1536ull << 20, 8192ull << 20}}))
        << "with its frame buffer memory where the library tells it";
    // start() and the tick share one NVML initialisation.
    EXPECT_EQ(probe.initCalls(), 1) << "one session serves every walk of a run";
    source.stop();
    // stop() shuts down the session it opened.
    EXPECT_EQ(probe.sessions(), 0);
}

// A hybrid laptop: the integrated GPU reports through DRM, the NVIDIA one only
// through NVML. Both are read, each once, and the busier one is the reading.
TEST_F(GPUNvmlTest, AReportingCardDoesNotHideTheNvidiaGpu) {
    test::FakeNvmlProbe probe(VELTO_FAKE_NVML);
    report("60");
    const QString root = test::makeRootWithCards({{"card0", "10\n"}, {"card1", std::nullopt}});
    test::setDriver(root, "card0", "i915");
    test::setDriver(root, "card1", "nvidia");
    GPUMetricsSource source(root.toStdString(), VELTO_FAKE_NVML);
    source.start(kManual);
    // NVML's 0.6 beats i915's 0.1. The card bound to the nvidia driver has no counter and adds no
    // DRM row of its own.
    EXPECT_EQ(utilization(source), 0.6);
    EXPECT_EQ(accelerators(source),
              (std::vector<GPUAccelerator>{{QStringLiteral("i915"), 0.1},
                                           {QStringLiteral("NVIDIA Fake GPU 0"), 0.6}}));
    report("5");
    source.tick();
    // Once NVML falls to 5%, the DRM card's 0.1 is the busiest.
    EXPECT_EQ(utilization(source), 0.1);
    EXPECT_EQ(probe.initCalls(), 1);
}

TEST_F(GPUNvmlTest, FailingLibrariesGiveNoValueAndNothingStaysLoaded) {
    const struct {
        const char* what;
        const char* library;
        const char* mode;
    } cases[] = {
        {"absent", kNoLibrary, "20"},
        {"not a shared object", "/dev/null", "20"},
        {"initialisation fails", VELTO_FAKE_NVML, "init-fails"},
        {"counting fails", VELTO_FAKE_NVML, "count-fails"},
        {"no GPUs", VELTO_FAKE_NVML, ""},
        {"lacks the utilization call", VELTO_FAKE_NVML_INCOMPLETE, "20"},
    };
    for (const auto& c : cases) {
        report(c.mode);
        {
            // The probe keeps the fake library loaded, so its counters survive the source's own
            // load and unload.
            test::FakeNvmlProbe probe(VELTO_FAKE_NVML);
            GPUMetricsSource source(silentRoot, c.library);
            source.start(kManual);
            source.tick();
            EXPECT_FALSE(utilization(source)) << c.what;
            // After a failed load, the tick right after start() must not try again.
            EXPECT_LE(probe.initCalls(), 1) << c.what << ": a failed load waits before retrying";
            source.stop();
            EXPECT_EQ(probe.sessions(), 0) << c.what << ": every session is shut down";
        }
        // Checked only after both the source and the probe are gone, so any remaining load would
        // be the source's.
        EXPECT_FALSE(test::isLoaded(c.library)) << c.what << ": every load is undone";
    }

    // A restart tries again at once; destroying a running source unloads the library.
    report("init-fails");
    {
        GPUMetricsSource source(silentRoot, VELTO_FAKE_NVML);
        source.start(kManual);
        // The mode changes after the failed start. Only the restart below can pick it up.
        report("64");
        source.stop();
        source.start(kManual);
        EXPECT_EQ(utilization(source), 0.64);
    }
    // The source was destroyed while still running, and that alone must unload the library.
    EXPECT_FALSE(test::isLoaded(VELTO_FAKE_NVML));
}

} // namespace
} // namespace velto
