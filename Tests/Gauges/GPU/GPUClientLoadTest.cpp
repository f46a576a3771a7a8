// Cards without a busy counter, measured from their DRM clients, with the sysfs trees and
// fdinfo texts of Tests/fixtures/drm.
#include "GPUCore/GPUDetailView.h"
#include "GPUCore/GPUMetricsSource.h"
#include "GPUCore/GPUReadingList.h"
#include "GPUFixtures.h"
#include "Gauges/Processes/DrmFdinfoTexts.h"
#include "Gauges/Processes/ProcessFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <VeltoPluginKit/ReadingListWriter.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A fixture root: a copy of one of the machines' sysfs trees, with a proc folder the test
// fills in, and a source over it on a steady clock that the test moves.
class GPUClientLoadTest : public testing::Test {
protected:
    void useMachine(const char* machine) {
        std::filesystem::copy(std::string(VELTO_DRM_FIXTURES) + '/' + machine, root.folder(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks);
        QDir().mkpath(root.path() + QStringLiteral("/proc"));
        source = std::make_shared<GPUMetricsSource>(root.folder(), "/nonexistent/libnvidia-ml.so.1",
                                                    [this] { return now; });
    }

    void descriptor(pid_t pid, int fd, std::string_view fixture) {
        descriptorText(pid, fd, test::fdinfoFixture(fixture));
    }
    void descriptorText(pid_t pid, int fd, const std::string& text) {
        test::writeDescriptor(root, pid, fd, "/dev/dri/renderD128", text);
    }

    // One second later, as the timer would.
    const GPUSnapshot& tick() {
        now += 1s;
        source->tick();
        return *source->latest();
    }

    test::FixtureRoot root;
    std::chrono::steady_clock::time_point now{5000s};
    std::shared_ptr<GPUMetricsSource> source;
};

// The Intel iGPU keeps no busy counter: its game and compositor take half of its render
// engine. The AMD dGPU beside it has its counter, which its own clients' time does not
// replace.
TEST_F(GPUClientLoadTest, AnIntelIgpuFromItsClientsBesideAnAmdCardWithItsCounter) {
    useMachine("intel-amd-laptop");
    descriptor(100, 5, "i915-game-a.txt");
    descriptor(101, 3, "i915-compositor-a.txt");
    descriptor(102, 6, "amdgpu-game-a.txt");
    source->start(3600);
    const GPUAccelerator amd{QStringLiteral("amdgpu"), 0.37, 1 * kGiB, 4 * kGiB};
    ASSERT_TRUE(source->latest());
    EXPECT_EQ(source->latest()->accelerators, std::vector<GPUAccelerator>{amd})
        << "the iGPU has no interval to measure before the second reading";

    descriptor(100, 5, "i915-game-b.txt");
    descriptor(101, 3, "i915-compositor-b.txt");
    descriptor(102, 6, "amdgpu-game-b.txt");
    const GPUSnapshot& snapshot = tick();
    ASSERT_EQ(snapshot.accelerators.size(), 2u);
    EXPECT_EQ(snapshot.accelerators[0].name, QStringLiteral("i915"));
    EXPECT_NEAR(snapshot.accelerators[0].utilization, 0.5, 1e-9);
    EXPECT_FALSE(snapshot.accelerators[0].memoryUsedBytes) << "i915 tells no video memory";
    EXPECT_EQ(snapshot.accelerators[1], amd);
    EXPECT_NEAR(snapshot.utilization.value_or(-1), 0.5, 1e-9);
    EXPECT_FALSE(snapshot.onlyOwnProcesses);

    // Nothing happened in the next second: idle, not gone, and no negative from counters
    // that stand still; the game ends and the compositor's counter falls back for a moment.
    EXPECT_EQ(tick().accelerators[0].utilization, 0.0);
    test::removeProcess(root, 100);
    descriptor(101, 3, "i915-compositor-a.txt");
    EXPECT_EQ(tick().accelerators[0].utilization, 0.0);
    EXPECT_EQ(source->latest()->accelerators.size(), 2u);

    // A restart measures from a reading of its own.
    source->stop();
    source->start(3600);
    EXPECT_EQ(source->latest()->accelerators, std::vector<GPUAccelerator>{amd});
    source->stop();
}

// An AMD card on a kernel without gpu_busy_percent: its own clients' gfx time, not that
// of a card at another slot, with the video memory its driver tells.
TEST_F(GPUClientLoadTest, AnAmdCardWithoutItsCounterFromItsOwnClientsOnly) {
    useMachine("amdgpu-old-kernel");
    const auto atThisCard = [](std::string text) {
        text.replace(text.find("0000:03:00.0"), 12, "0000:0a:00.0");
        return text;
    };
    descriptor(100, 5, "amdgpu-game-a.txt"); // a card at 0000:03:00.0, not this one
    descriptorText(101, 7, atThisCard(test::fdinfoFixture("amdgpu-game-a.txt")));
    GPUDetailView view(source);
    const auto* notReported = view.findChild<QLabel*>(QStringLiteral("notReported"));
    source->start(3600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(source->latest()->accelerators.empty());
    EXPECT_TRUE(source->latest()->measuring);
    // Not the "not reported here" line and its talk of virtual machines: a figure comes.
    EXPECT_EQ(notReported->text(), QStringLiteral("Measuring\u2026"));
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("explanation"))->isVisibleTo(&view));
    view.resize(view.sizeHint());
    EXPECT_TRUE(
        view.grab().toImage().save(test::renderPath(QStringLiteral("gpu-detail-measuring.png"))));
    descriptor(100, 5, "amdgpu-game-b.txt");
    descriptorText(101, 7, atThisCard(test::fdinfoFixture("amdgpu-game-b.txt")));
    const GPUSnapshot& snapshot = tick();
    EXPECT_FALSE(snapshot.measuring);
    ASSERT_EQ(snapshot.accelerators.size(), 1u);
    EXPECT_NEAR(snapshot.accelerators[0].utilization, 0.3, 1e-9)
        << "300 ms of gfx in one second; the other card's 300 ms are not added";
    EXPECT_EQ(snapshot.accelerators[0].memoryUsedBytes, kGiB / 2);
    EXPECT_EQ(snapshot.accelerators[0].memoryTotalBytes, 8 * kGiB);

    ReadingList readings;
    ReadingListWriter writer(readings);
    GPUReadingList::write(writer, snapshot);
    writer.finish();
    ASSERT_EQ(readings.size(), 3u);
    const Reading& memory = readings[2];
    EXPECT_EQ(memory.key, QStringLiteral("gpu.0.memory"));
    EXPECT_EQ(memory.label, QStringLiteral("amdgpu memory"));
    EXPECT_EQ(memory.value, static_cast<double>(kGiB / 2));
    EXPECT_EQ(memory.unit, ReadingUnit::Bytes);
    EXPECT_EQ(memory.maximum, static_cast<double>(8 * kGiB));
    source->stop();
}

// Every card keeps its counter: no process is looked at, on any tick. The counter goes
// (a driver that lost it): the clients are read from the next tick on.
TEST_F(GPUClientLoadTest, ProcessesAreLookedAtOnlyWhileACardNeedsThem) {
    useMachine("amdgpu-old-kernel");
    test::setBusyPercent(root.path(), "card0", "12\n");
    // A virtual GPU's clients print no engine time: a card of it is no reason to look.
    test::setDriver(root.path(), "card1", "virtio_gpu");
    descriptor(100, 5, "amdgpu-game-a.txt");
    source->start(3600);
    tick();
    EXPECT_EQ(source->latest()->accelerators.size(), 1u);
    EXPECT_EQ(source->latest()->accelerators.at(0).utilization, 0.12);
    EXPECT_EQ(source->clientWalk().scanCount(), 0u);
    test::setBusyPercent(root.path(), "card0", std::nullopt);
    tick();
    EXPECT_EQ(source->clientWalk().scanCount(), 1u);
    source->stop();
}

TEST_F(GPUClientLoadTest, AFigureMissingOtherUsersProcessesSaysSo) {
    useMachine("intel-amd-laptop");
    descriptor(100, 5, "i915-game-a.txt");
    root.write(QStringLiteral("proc/200/fd"), ""); // a folder closed to this user
    source->start(3600);
    EXPECT_FALSE(source->latest()->onlyOwnProcesses) << "no figure from the clients yet";
    descriptor(100, 5, "i915-game-b.txt");
    EXPECT_TRUE(tick().onlyOwnProcesses);
    source->stop();
}

// The popover of the laptop: the iGPU's figure from its clients with the note under the
// list, and the dGPU's video memory under its row. Rendered to be looked at.
TEST_F(GPUClientLoadTest, TheDetailViewNotesAFigureOfOwnProcessesAndVideoMemory) {
    useMachine("intel-amd-laptop");
    descriptor(100, 5, "i915-game-a.txt");
    descriptor(101, 3, "i915-compositor-a.txt");
    root.write(QStringLiteral("proc/200/fd"), "");
    GPUDetailView view(source);
    const auto* note = view.findChild<QLabel*>(QStringLiteral("onlyOwnProcesses"));
    ASSERT_NE(note, nullptr);
    source->start(3600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->isVisibleTo(&view)) << "the AMD card's own counter covers everyone";

    descriptor(100, 5, "i915-game-b.txt");
    descriptor(101, 3, "i915-compositor-b.txt");
    tick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(note->isVisibleTo(&view));
    EXPECT_EQ(note->text(), QStringLiteral("Counts only your own processes."));
    std::vector<QString> memory;
    for (const QLabel* label : view.findChildren<QLabel*>(QStringLiteral("memory"))) {
        memory.push_back(label->isVisibleTo(&view) ? label->text() : QString());
    }
    EXPECT_EQ(memory,
              (std::vector<QString>{QString(), QStringLiteral("1 GiB of 4 GiB video memory")}));
    view.resize(view.sizeHint());
    const QImage image = view.grab().toImage(); // lays the rows out at that size
    EXPECT_LE(note->mapTo(&view, QPoint(0, note->height())).y(), view.height() - 12);
    EXPECT_TRUE(image.save(test::renderPath(QStringLiteral("gpu-detail-own-processes.png"))));
    source->stop();
}

} // namespace
} // namespace velto
