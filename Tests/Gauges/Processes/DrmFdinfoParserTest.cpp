/*
 * Checks DrmFdinfoParser, which turns a process's fdinfo text into a DrmClient: a key made of the
 * PCI slot (or the driver name when there is none) and the client id, plus per-engine busy
 * nanoseconds or GPU-clock cycles, engine capacities, and summed memory. parse returns nothing
 * when the driver or id line is missing or does not parse, and skips any other malformed line.
 * isDrmDevicePath decides from a descriptor's link whether its fdinfo is worth opening.
 * holdLargest keeps counters from falling between two readings of the same client.
 */
#include "ProcessCore/DrmFdinfoParser.h"

#include "DrmFdinfoTexts.h"

#include <gtest/gtest.h>
#include <string>

namespace velto {
namespace {

namespace parser = DrmFdinfoParser;

// Returns the first engine with the given name, or nullptr when the client has none.
const DrmEngineUse* engine(const DrmClient& client, std::string_view name) {
    for (const DrmEngineUse& use : client.engines) {
        if (use.name == name) {
            return &use;
        }
    }
    return nullptr;
}

TEST(DrmFdinfoParserTest, ReadsAnI915ClientWithItsEnginesAndCapacities) {
    const auto client = parser::parse(test::kI915Fdinfo);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->driver, "i915");
    EXPECT_EQ(client->key, (DrmClientKey{"0000:00:02.0", 7}));
    // There are four engines: render, copy, video and video-enhance. The capacity line adds no
    // engine of its own.
    ASSERT_EQ(client->engines.size(), 4u);
    const DrmEngineUse* render = engine(*client, "render");
    ASSERT_TRUE(render);
    EXPECT_TRUE(render->hasBusyTime);
    EXPECT_EQ(render->busyNanoseconds, 9288864723u);
    EXPECT_EQ(render->capacity, 1u);
    // A busy time in ns without cycle lines means the engine is not measured against the GPU
    // clock.
    EXPECT_FALSE(render->countsCycles());
    EXPECT_EQ(engine(*client, "copy")->busyNanoseconds, 2035071108u);
    // The capacity line comes after its engine, and names the same engine.
    EXPECT_EQ(engine(*client, "video")->capacity, 2u);
    // An engine without a capacity line gets capacity 1, even when its name begins with another
    // engine's name.
    EXPECT_EQ(engine(*client, "video-enhance")->capacity, 1u);
    // The i915 text has no memory keys.
    EXPECT_EQ(client->memoryBytes, 0u);
}

TEST(DrmFdinfoParserTest, ReadsMemoryInItsUnitsPreferringResidentOverLegacyKeys) {
    const auto amd = parser::parse(test::kAmdgpuFdinfo);
    ASSERT_TRUE(amd);
    EXPECT_EQ(amd->key, (DrmClientKey{"0000:03:00.0", 13}));
    EXPECT_EQ(engine(*amd, "gfx")->busyNanoseconds, 4145470000u);
    EXPECT_EQ(engine(*amd, "dec")->busyNanoseconds, 0u);
    // vram, gtt and cpu: 12580 KiB + 2 MiB + 0 bytes.
    EXPECT_EQ(amd->memoryBytes, 12580u * 1024u + 2u * 1024u * 1024u);

    // A driver that reports resident sizes beside the legacy keys is not counted twice.
    const auto both = parser::parse("drm-driver: amdgpu\ndrm-client-id: 4\n"
                                    "drm-memory-vram: 100 KiB\ndrm-resident-vram: 80 KiB\n"
                                    "drm-resident-gtt: 20\ndrm-total-vram: 900 KiB\n");
    ASSERT_TRUE(both);
    // Only the resident keys count: 80 KiB of vram plus 20 bytes of gtt (a value with no unit is
    // taken as bytes) gives 81940. The legacy memory-vram and total-vram lines are ignored.
    EXPECT_EQ(both->memoryBytes, 80u * 1024u + 20u);
}

TEST(DrmFdinfoParserTest, ReadsCyclesAgainstTheGpuClock) {
    const auto xe = parser::parse(test::kXeFdinfo);
    ASSERT_TRUE(xe);
    EXPECT_EQ(xe->driver, "xe");
    const DrmEngineUse* rcs = engine(*xe, "rcs");
    ASSERT_TRUE(rcs);
    EXPECT_TRUE(rcs->countsCycles());
    // xe reports only cycle keys for rcs, with no drm-engine-rcs line, so there is no busy time.
    EXPECT_FALSE(rcs->hasBusyTime);
    EXPECT_EQ(rcs->cycles, 28257900u);
    EXPECT_EQ(rcs->totalCycles, 7655183225u);
    EXPECT_EQ(engine(*xe, "vcs")->capacity, 2u);
    // Cycles without the clock they count against give no share.
    const auto lone = parser::parse("drm-driver: panfrost\ndrm-client-id: 3\n"
                                    "drm-engine-fragment: 500 ns\ndrm-cycles-fragment: 900\n"
                                    "drm-maxfreq-fragment: 800000000 Hz\n");
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->engines.size(), 1u);
    // A cycle count needs a drm-total-cycles line. A maxfreq line does not take its place, so the
    // engine stays on its 500 ns busy time.
    EXPECT_FALSE(lone->engines[0].countsCycles());
    EXPECT_TRUE(lone->engines[0].hasBusyTime);
    // No PCI slot: the driver stands in for the device.
    EXPECT_EQ(lone->key, (DrmClientKey{"panfrost", 3}));
}

TEST(DrmFdinfoParserTest, LeavesOutMalformedLinesAndReadsTheRest) {
    const auto client = parser::parse("pos:\t0\n"
                                      "drm-driver:\ti915\n"
                                      "drm-pdev:\t0000:00:02.0\n"
                                      "drm-client-id:\t21\n"
                                      "drm-engine-render:\tlots ns\n"
                                      "drm-engine-copy:\t12 ms\n"
                                      "drm-engine-video:\t5ns\n"
                                      "drm-engine-video-enhance:\t99999999999999999999999 ns\n"
                                      "drm-engine-compute 5 ns\n"
                                      "drm-engine capacity-x:\t3\n"
                                      "drm-engine-capacity-blit:\t0\n"
                                      "drm-engine-capacity-:\t2\n"
                                      "drm-engine-:\t2 ns\n"
                                      "drm-memory-system:\t4 GiB\n"
                                      "drm-engine-blit:\t-3 ns\n"
                                      "drm-engine-render3d:\t 77 ns \n"
                                      "drm-engine-last:\t8");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->key.id, 21u);
    // Each engine line except render3d and last is rejected: a non-numeric value, a unit other
    // than " ns", a missing space before the unit, an overflowing value, a missing colon, a space
    // inside the key, an empty engine name, or a negative value.
    ASSERT_EQ(client->engines.size(), 2u);
    // Spaces around the value are trimmed, so " 77 ns " reads as 77.
    EXPECT_EQ(engine(*client, "render3d")->busyNanoseconds, 77u);
    // The last line may end the text without a newline.
    EXPECT_EQ(engine(*client, "last")->busyNanoseconds, 8u);
    // The 4 GiB system-memory line adds nothing to the total.
    EXPECT_EQ(client->memoryBytes, 0u);

    // Identity lines that do not parse leave the text without a client.
    EXPECT_FALSE(parser::parse("drm-driver: i915\ndrm-client-id: -1\ndrm-engine-render: 5 ns\n"));
    // A driver name containing a space is treated as malformed.
    EXPECT_FALSE(parser::parse("drm-driver: i 915\ndrm-client-id: 1\n"));
}

TEST(DrmFdinfoParserTest, OnlyADrmClientWithAnIdIsOne) {
    // A plain file's fdinfo.
    EXPECT_FALSE(parser::parse("pos:\t0\nflags:\t0100002\nmnt_id:\t26\nino:\t1234\n"));
    EXPECT_FALSE(parser::parse(""));
    // Busy time without a driver line is not a DRM client's.
    EXPECT_FALSE(parser::parse("drm-client-id: 3\ndrm-engine-render: 5 ns\n"));
    // Without an id the descriptor cannot be told from its duplicates.
    EXPECT_FALSE(parser::parse("drm-driver: i915\ndrm-pdev: 0000:00:02.0\n"
                               "drm-engine-render: 5 ns\n"));
    // Keys must begin the line.
    EXPECT_FALSE(parser::parse("x-drm-driver: i915\n drm-client-id: 1\n"));
}

TEST(DrmFdinfoParserTest, TellsDrmDeviceNodesByTheirLink) {
    // Only a node named directly under /dev/dri is accepted. Sockets, pipes, anonymous inodes,
    // other devices, by-path links, the bare folder and lookalike prefixes are all rejected.
    EXPECT_TRUE(parser::isDrmDevicePath("/dev/dri/renderD128"));
    EXPECT_TRUE(parser::isDrmDevicePath("/dev/dri/card1"));
    for (const char* other :
         {"socket:[48213]", "pipe:[1177]", "anon_inode:[eventfd]", "anon_inode:dmabuf", "/dev/null",
          "/dev/dri/", "/dev/dri", "/dev/drives/x", "/dev/dri/by-path/pci-0000:00:02.0-render",
          "/home/u/dev/dri/card0", ""}) {
        EXPECT_FALSE(parser::isDrmDevicePath(other)) << other;
    }
}

// holdLargest raises each counter in current to its value in previous when it has fallen. Memory
// keeps current's value, and engines found only in current are left as they are.
TEST(DrmFdinfoParserTest, HoldsCountersAtTheLargestValueSeenButNotMemory) {
    DrmClient previous = *parser::parse(test::kXeFdinfo);
    DrmClient current = previous;
    DrmEngineUse& rcs = current.engines[0];
    ASSERT_EQ(rcs.name, "rcs");
    // The cycles fall by 100 and are restored to previous's value, while totalCycles has risen by
    // 500 and keeps the new value.
    rcs.cycles -= 100;
    rcs.totalCycles += 500;
    current.memoryBytes = 1;
    // ccs has no counterpart in previous, so its 9 ns stay.
    current.engines.push_back({.name = "ccs", .busyNanoseconds = 9});
    parser::holdLargest(previous, current);
    EXPECT_EQ(current.engines[0].cycles, previous.engines[0].cycles);
    EXPECT_EQ(current.engines[0].totalCycles, previous.engines[0].totalCycles + 500);
    EXPECT_EQ(current.engines.back().busyNanoseconds, 9u);
    EXPECT_EQ(current.memoryBytes, 1u);
}

} // namespace
} // namespace velto
