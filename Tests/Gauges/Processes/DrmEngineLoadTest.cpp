#include "ProcessCore/DrmEngineLoad.h"

#include "DrmFdinfoTexts.h"
#include "ProcessCore/DrmFdinfoParser.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr const char* kIntel = "0000:00:02.0";
constexpr const char* kAmd = "0000:03:00.0";

DrmClient client(std::string_view fixture) {
    const std::optional<DrmClient> parsed = DrmFdinfoParser::parse(test::fdinfoFixture(fixture));
    EXPECT_TRUE(parsed) << fixture;
    return parsed.value_or(DrmClient{});
}

std::optional<double> loadOf(const std::vector<DrmEngineLoad::DeviceLoad>& loads,
                             std::string_view device) {
    for (const DrmEngineLoad::DeviceLoad& load : loads) {
        if (load.device == device) {
            return load.busy;
        }
    }
    return std::nullopt;
}

// The iGPU's render engine: the game's 450 ms and the compositor's 50 ms add up to half the
// second; its video engines (capacity 2) took 900 ms between them, under half of their
// time. The AMD card is busiest on gfx, 300 ms.
TEST(DrmEngineLoadTest, EachDeviceIsItsBusiestEngineWithItsClientsAddedUp) {
    const std::vector<DrmClient> before{client("i915-game-a.txt"), client("i915-compositor-a.txt"),
                                        client("amdgpu-game-a.txt")};
    const std::vector<DrmClient> after{client("amdgpu-game-b.txt"), client("i915-game-b.txt"),
                                       client("i915-compositor-b.txt")};
    const std::vector<DrmEngineLoad::DeviceLoad> loads =
        DrmEngineLoad::byDevice(before, after, kSecond);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].device, kAmd) << "in the order the current reading lists them";
    EXPECT_NEAR(loads[0].busy, 0.3, 1e-9);
    EXPECT_EQ(loads[1].device, kIntel);
    EXPECT_NEAR(loads[1].busy, 0.5, 1e-9);

    // The same growth over a quarter of the time would be 200 %: capped at a full engine.
    EXPECT_EQ(loadOf(DrmEngineLoad::byDevice(before, after, kSecond / 4), kIntel), 1.0);
    EXPECT_EQ(DrmEngineLoad::byDevice(before, after, 0),
              (std::vector<DrmEngineLoad::DeviceLoad>{{kAmd, 0.0}, {kIntel, 0.0}}))
        << "busy time without wall time tells nothing";
}

// xe: 4.8 M busy cycles on rcs against 19.2 M of the clock, whatever the wall time; vcs's
// 1.92 M over two engines is less.
TEST(DrmEngineLoadTest, CyclesCountAgainstTheGpuClockNotTheWallTime) {
    const std::vector<DrmClient> before{client("xe-browser-a.txt")};
    const std::vector<DrmClient> after{client("xe-browser-b.txt")};
    EXPECT_NEAR(loadOf(DrmEngineLoad::byDevice(before, after, kSecond), kIntel).value_or(-1), 0.25,
                1e-9);
    EXPECT_NEAR(loadOf(DrmEngineLoad::byDevice(before, after, 3 * kSecond), kIntel).value_or(-1),
                0.25, 1e-9);
    // A clock that did not move gives no share, not a division by zero.
    EXPECT_EQ(loadOf(DrmEngineLoad::byDevice(after, after, kSecond), kIntel), 0.0);
}

TEST(DrmEngineLoadTest, ClientsThatComeGoOrFallBackAddNothing) {
    const DrmClient game = client("i915-game-a.txt");
    const DrmClient gameLater = client("i915-game-b.txt");
    const DrmClient compositorLater = client("i915-compositor-b.txt");

    // The compositor opened within the interval: its 51 s of render time since it was
    // opened are not this second's.
    EXPECT_NEAR(
        loadOf(DrmEngineLoad::byDevice({game}, {gameLater, compositorLater}, kSecond), kIntel)
            .value_or(-1),
        0.45, 1e-9);
    // It closed within the interval: what it had takes nothing from the others.
    EXPECT_NEAR(
        loadOf(DrmEngineLoad::byDevice({game, compositorLater}, {gameLater}, kSecond), kIntel)
            .value_or(-1),
        0.45, 1e-9);
    // Only new clients: the device is listed, idle.
    EXPECT_EQ(DrmEngineLoad::byDevice({}, {gameLater}, kSecond),
              (std::vector<DrmEngineLoad::DeviceLoad>{{kIntel, 0.0}}));
    // Counters that went back (a driver's reset, a reused id): 0, never a negative share
    // or the wrap of an unsigned difference.
    EXPECT_EQ(loadOf(DrmEngineLoad::byDevice({gameLater}, {game}, kSecond), kIntel), 0.0);
    EXPECT_TRUE(DrmEngineLoad::byDevice({game}, {}, kSecond).empty());
}

} // namespace
} // namespace velto
