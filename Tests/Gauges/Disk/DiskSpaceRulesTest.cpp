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
    EXPECT_EQ(*ext4, (DiskSpace{4096000, 700 * 4096, 250 * 4096, 700.0 / 950}));
    // Only the reserve is left: nobody but root can write, so it reads full.
    EXPECT_EQ(space({4096, 1000, 50, 0})->usedRatio, 1.0);
    EXPECT_EQ(space({4096, 1000, 0, 0})->usedRatio, 1.0);
    EXPECT_EQ(space({512, 10, 10, 10})->usedRatio, 0.0);
    // A broken driver's figures: more free than blocks, more available than free.
    EXPECT_EQ(*space({1024, 100, 500, 900}), (DiskSpace{102400, 0, 102400, 0.0}));
    EXPECT_EQ(*space({1024, 100, 40, 900}), (DiskSpace{102400, 61440, 40960, 0.6}));
    // Bytes that do not fit 64 bits saturate, the share is still right.
    const auto huge = space({1u << 20, kMax64 / 2, kMax64 / 4, kMax64 / 4});
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->totalBytes, kMax64);
    EXPECT_NEAR(huge->usedRatio, 0.5, 1e-9);
    EXPECT_FALSE(space({4096, 0, 0, 0})) << "a pseudo file system has no size";
    EXPECT_FALSE(space({0, 1000, 10, 10}));
}

Mount mount(std::string point, MountKind kind = MountKind::Local) {
    return {.root = "/", .mountPoint = std::move(point), .fsType = "ext4", .kind = kind};
}

TEST(DiskSpaceRulesTest, MeasureNeverAsksRemoteMountsUnlessTold) {
    const std::vector<Mount> mounts{mount("/"), mount("/mnt/nas", MountKind::Network),
                                    mount("/gone"), mount("/vault", MountKind::Fuse),
                                    mount("/empty")};
    std::vector<std::string> asked;
    const StatFs statFs = [&](const std::string& point) -> std::optional<FileSystemBlocks> {
        asked.push_back(point);
        static const std::map<std::string, FileSystemBlocks> figures{
            {"/", {4096, 100, 50, 50}},
            {"/mnt/nas", {4096, 100, 25, 25}},
            {"/vault", {4096, 100, 75, 75}},
            {"/empty", {4096, 0, 0, 0}}};
        const auto found = figures.find(point);
        return found == figures.end() ? std::nullopt : std::optional(found->second);
    };
    const std::vector<MountSpace> local = measure(mounts, statFs);
    EXPECT_EQ(asked, (std::vector<std::string>{"/", "/gone", "/empty"}))
        << "a dead server would block here";
    ASSERT_EQ(local.size(), 1u) << "failed and empty figures are left out";
    EXPECT_EQ(local[0].mount, mounts[0]);
    EXPECT_EQ(local[0].space.usedRatio, 0.5);

    asked.clear();
    const std::vector<MountSpace> all = measure(mounts, statFs, RemoteMounts::Measured);
    EXPECT_EQ(asked.size(), 5u);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].mount.mountPoint, "/mnt/nas");
    EXPECT_EQ(all[2].space.usedRatio, 0.25);
}

TEST(DiskSpaceRulesTest, StatFileSystemOfARealFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto figures = statFileSystem(folder.path().toStdString());
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->blockSize, 0u);
    EXPECT_GE(figures->blocks, figures->freeBlocks);
    EXPECT_FALSE(statFileSystem(folder.path().toStdString() + "/not-there"));
}

} // namespace
} // namespace velto
