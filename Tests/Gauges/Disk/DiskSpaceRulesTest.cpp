/*
 * Checks DiskSpaceRules. space turns statfs-style block counts into byte sizes and a used ratio;
 * measure asks a figures callback for each mount in order and keeps the mounts that have a size;
 * statFileSystem reads real figures. The ratio compares used blocks with used plus available
 * blocks, so blocks kept for root count as used. Impossible driver figures are capped, and byte
 * sizes that overflow saturate.
 */
#include "DiskCore/DiskSpaceRules.h"

#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace velto {
namespace {

using namespace DiskSpaceRules;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

TEST(DiskSpaceRulesTest, SpaceFromBlocks) {
    // 1000 blocks of 4 KiB, 300 free of which 50 kept for root.
    const auto ext4 =
        space({.blockSize = 4096, .blocks = 1000, .freeBlocks = 300, .availableBlocks = 250});
    ASSERT_TRUE(ext4);
    // Total is 1000 × 4096, used is 1000 − 300 = 700 blocks, and the ratio is 700 / (700 + 250).
    EXPECT_EQ(*ext4, (DiskSpace{4096000, 700 * 4096, 250 * 4096, 700.0 / 950}));
    // Only the reserve is left: nobody but root can write, so it reads full.
    EXPECT_EQ(space({4096, 1000, 50, 0})->usedRatio, 1.0);
    EXPECT_EQ(space({4096, 1000, 0, 0})->usedRatio, 1.0);
    EXPECT_EQ(space({512, 10, 10, 10})->usedRatio, 0.0);
    // A broken driver's figures: more free than blocks, more available than free.
    EXPECT_EQ(*space({1024, 100, 500, 900}), (DiskSpace{102400, 0, 102400, 0.0}));
    // Used is 100 − 40 = 60 blocks, available is capped to the 40 free, and the ratio is 60 / 100
    // = 0.6.
    EXPECT_EQ(*space({1024, 100, 40, 900}), (DiskSpace{102400, 61440, 40960, 0.6}));
    // Bytes that do not fit 64 bits saturate, the share is still right.
    const auto huge = space({1u << 20, kMax64 / 2, kMax64 / 4, kMax64 / 4});
    ASSERT_TRUE(huge);
    // 2^20 × (2^63 − 1) exceeds 64 bits, so totalBytes saturates. The ratio uses block counts:
    // 2^62 used against 2^62 − 1 available.
    EXPECT_EQ(huge->totalBytes, kMax64);
    EXPECT_NEAR(huge->usedRatio, 0.5, 1e-9);
    EXPECT_FALSE(space({4096, 0, 0, 0})) << "a pseudo file system has no size";
    EXPECT_FALSE(space({0, 1000, 10, 10}));
}

Mount mount(std::string point, MountKind kind = MountKind::Local) {
    return {.root = "/", .mountPoint = std::move(point), .fsType = "ext4", .kind = kind};
}

TEST(DiskSpaceRulesTest, MeasureKeepsTheOrderAndLeavesOutWhatGivesNoSpace) {
    const std::vector<Mount> mounts{mount("/"), mount("/mnt/nas", MountKind::Network),
                                    mount("/gone"), mount("/vault", MountKind::Fuse),
                                    mount("/empty")};
    std::vector<MountKind> asked;
    // The callback records each mount's kind, so the test sees every mount passed in order,
    // including those whose figures fail.
    const FiguresOf figuresOf = [&](const Mount& asking) -> std::optional<FileSystemBlocks> {
        asked.push_back(asking.kind);
        static const std::map<std::string, FileSystemBlocks> figures{
            {"/", {4096, 100, 50, 50}},
            {"/mnt/nas", {4096, 100, 25, 25}},
            {"/vault", {4096, 100, 75, 75}},
            {"/empty", {4096, 0, 0, 0}}};
        const auto found = figures.find(asking.mountPoint);
        return found == figures.end() ? std::nullopt : std::optional(found->second);
    };
    const std::vector<MountSpace> all = measure(mounts, figuresOf);
    EXPECT_EQ(asked, (std::vector<MountKind>{MountKind::Local, MountKind::Network, MountKind::Local,
                                             MountKind::Fuse, MountKind::Local}))
        << "the caller is told which mounts may block";
    ASSERT_EQ(all.size(), 3u) << "failed and empty figures are left out";
    EXPECT_EQ(all[0].mount, mounts[0]);
    EXPECT_EQ(all[0].space.usedRatio, 0.5);
    EXPECT_EQ(all[1].mount.mountPoint, "/mnt/nas");
    // /vault has 25 of its 100 blocks used.
    EXPECT_EQ(all[2].space.usedRatio, 0.25);
}

TEST(DiskSpaceRulesTest, StatFileSystemOfARealFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Reads the live figures of the temporary folder's file system, checking only their shape.
    const auto figures = statFileSystem(folder.path().toStdString());
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->blockSize, 0u);
    EXPECT_GE(figures->blocks, figures->freeBlocks);
    // A missing path gives no figures.
    EXPECT_FALSE(statFileSystem(folder.path().toStdString() + "/not-there"));
}

} // namespace
} // namespace velto
