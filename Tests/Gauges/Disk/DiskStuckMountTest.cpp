/*
 * Mounts a FUSE file system whose statfs hangs and runs a DiskMetricsSource against it, counting
 * which thread asks that mount. Ticks on the main thread must return while the asking hangs. The
 * mount must appear under notResponding once the deadline passes, and its figures must replace
 * that entry after release() lets the server answer.
 */
#include "DiskCore/DiskMetricsSource.h"
#include "Gauges/Disk/StuckFuseMount.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace velto {
namespace {

using namespace std::chrono_literals;

// Returns the file system shown at a mount point, or null when the snapshot has none there.
const MountSpace* findFileSystem(const DiskSnapshot& snapshot, const std::string& point) {
    const auto found = std::find_if(
        snapshot.fileSystems.begin(), snapshot.fileSystems.end(),
        [&](const MountSpace& fileSystem) { return fileSystem.mount.mountPoint == point; });
    return found != snapshot.fileSystems.end() ? &*found : nullptr;
}

// A real FUSE mount whose statfs never answers until the test lets it: the tick on the
// main thread must go on, the mount must read as not responding past the deadline, and
// its figures must show once it answers.
TEST(DiskStuckMountTest, AMountThatNeverAnswersNeverHoldsUpTheTick) {
    test::StuckFuseMount stuck;
    if (!stuck.mounted()) {
        GTEST_SKIP() << "no FUSE mount can be made here: " << stuck.error();
    }
    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex mutex;
    int askedOnTheMainThread = 0;
    int askedElsewhere = 0;
    DiskInputs inputs;
    // An hour's refresh allows only one asking in the whole test; the 300 ms sleep below passes
    // the 200 ms deadline.
    inputs.remoteTiming = {.refresh = 1h, .deadline = 200ms};
    // Counts only askings of the stuck mount, split by thread, and then measures for real.
    inputs.statFs = [&](const std::string& point) {
        if (point == stuck.mountPoint()) {
            const std::lock_guard lock(mutex);
            ++(std::this_thread::get_id() == mainThread ? askedOnTheMainThread : askedElsewhere);
        }
        return DiskSpaceRules::statFileSystem(point);
    };
    DiskMetricsSource source(inputs);
    source.start(3600);
    ASSERT_TRUE(stuck.waitForStatfs(10s)) << "the mount was never asked for its space";
    ASSERT_TRUE(source.latest());
    // Asked but unanswered and not yet late, the mount is neither measured nor listed as not
    // responding.
    EXPECT_EQ(findFileSystem(*source.latest(), stuck.mountPoint()), nullptr);
    EXPECT_TRUE(source.latest()->notResponding.empty()) << "within the deadline";

    std::this_thread::sleep_for(300ms);
    source.tick();
    ASSERT_EQ(source.latest()->notResponding.size(), 1u);
    EXPECT_EQ(source.latest()->notResponding[0].mountPoint, stuck.mountPoint());
    EXPECT_EQ(source.latest()->notResponding[0].kind, MountKind::Fuse);
    // With the first asking still hung, this tick must not start another; the count of one at the
    // end checks it.
    source.tick(); // no second asking while the first hangs

    // 1000 blocks of 4 KiB give 4,096,000 bytes; with 250 free, 750 of 1000 are used, a ratio of
    // 0.75.
    stuck.release(1000, 250);
    const MountSpace* answered = nullptr;
    // Allows up to 100 ticks 50 ms apart, five seconds in all, for the background answer to land.
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        std::this_thread::sleep_for(50ms);
        source.tick();
        answered = findFileSystem(*source.latest(), stuck.mountPoint());
    }
    ASSERT_NE(answered, nullptr) << "the figures never showed after the server answered";
    EXPECT_EQ(answered->space.totalBytes, 1000u * 4096);
    EXPECT_DOUBLE_EQ(answered->space.usedRatio, 0.75);
    EXPECT_TRUE(source.latest()->notResponding.empty());

    const std::lock_guard lock(mutex);
    EXPECT_EQ(askedOnTheMainThread, 0);
    EXPECT_EQ(askedElsewhere, 1);
}

} // namespace
} // namespace velto
