#include "DiskCore/MountInfoRules.h"

#include "GaugeKit/ProcFileReader.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace velto {
namespace {

using namespace MountInfoRules;
using Shown = std::vector<std::pair<std::string, MountKind>>;

Shown shownIn(const char* fixture) {
    ProcFileReader reader(std::string(VELTO_MOUNTINFO_FIXTURES "/") + fixture);
    const auto text = reader.read();
    EXPECT_TRUE(text) << fixture;
    Shown shown;
    for (const Mount& mount : fileSystemsToShow(parse(text.value_or("")))) {
        shown.emplace_back(mount.mountPoint, mount.kind);
    }
    return shown;
}

TEST(MountInfoRulesTest, RecordedMachinesShowEachFileSystemOnce) {
    // Left out: the second binding of /home's disk at /srv/projects and of the root at
    // /var/lib/docker, the snaps, both container overlays, tmpfs, gvfs and the portal.
    EXPECT_EQ(shownIn("ubuntu-desktop.txt"), (Shown{{"/", MountKind::Local},
                                                    {"/boot/efi", MountKind::Local},
                                                    {"/home", MountKind::Local},
                                                    {"/mnt/nas", MountKind::Network},
                                                    {"/mnt/backup share", MountKind::Network},
                                                    {"/home/alice/remote", MountKind::Network}}));
    // Two subvolumes of one btrfs are one file system, shown at "/"; the NTFS stick
    // through fuseblk is a local disk; the loop-mounted ISO always reads full.
    EXPECT_EQ(shownIn("btrfs-laptop.txt"), (Shown{{"/", MountKind::Local},
                                                  {"/boot", MountKind::Local},
                                                  {"/boot/efi", MountKind::Local},
                                                  {"/var/lib/machines", MountKind::Local},
                                                  {"/run/media/alice/USB STICK", MountKind::Local},
                                                  {"/run/media/alice/SD_CARD", MountKind::Local},
                                                  {"/mnt/clouds", MountKind::Network}}));
}

TEST(MountInfoRulesTest, LineFieldsAndEscapes) {
    const std::vector<Mount> mounts =
        parse("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 propagate_from:2 - ext3 /dev/root "
              "rw,errors=continue\n"
              "no separator here at all 1 2 3 4 5\n"
              "37 35 x:1 / /a rw - ext4 /dev/sda rw\n"
              "38 35 8:1 / /b rw - ext4\n"
              "39 35 8:2 /a\\040b/c\\134d /media/x\\011y\\012z ro - vfat /dev/sdb1 rw\r\n"
              "40 35 8:3 / /odd\\9ab\\400\\04 rw - xfs /dev/sdb2 ro\n"
              "\n"
              "41 35 0:60 / /n rw - nfs4 server:/export rw,vers=4.2");
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0], (Mount{.major = 98,
                                .minor = 0,
                                .root = "/mnt1",
                                .mountPoint = "/mnt2",
                                .fsType = "ext3",
                                .source = "/dev/root",
                                .readOnly = false,
                                .kind = MountKind::Local}));
    EXPECT_EQ(mounts[1].root, "/a b/c\\d");
    EXPECT_EQ(mounts[1].mountPoint, "/media/x\ty\nz");
    EXPECT_TRUE(mounts[1].readOnly) << "read-only by its mount options";
    EXPECT_EQ(mounts[2].mountPoint, "/odd\\9ab\\400\\04") << "not escapes: kept as written";
    EXPECT_TRUE(mounts[2].readOnly) << "read-only by its super options";
    EXPECT_EQ(mounts[3].kind, MountKind::Network);
    EXPECT_EQ(mounts[3].source, "server:/export");
}

Mount at(std::uint32_t minor, std::string root, std::string point, std::string type = "ext4") {
    return {.major = 8,
            .minor = minor,
            .root = std::move(root),
            .mountPoint = std::move(point),
            .fsType = std::move(type)};
}

std::vector<std::string> pointsShown(const std::vector<Mount>& mounts) {
    std::vector<std::string> points;
    for (const Mount& mount : fileSystemsToShow(mounts)) {
        points.push_back(mount.mountPoint);
    }
    return points;
}

TEST(MountInfoRulesTest, OneLinePerDeviceAndOnlyWhatIsVisible) {
    using Points = std::vector<std::string>;
    // The whole file system wins over a bind of a folder of it, even when it comes later,
    // and keeps its own place in the list.
    EXPECT_EQ(pointsShown({at(1, "/data/x", "/a"), at(2, "/", "/b"), at(1, "/", "/zzz/data")}),
              (Points{"/b", "/zzz/data"}));
    // Without a whole mount, the shortest mount point; equals keep the first.
    EXPECT_EQ(pointsShown({at(1, "/@home", "/home"), at(1, "/@", "/")}), (Points{"/"}));
    EXPECT_EQ(pointsShown({at(1, "/x", "/p"), at(1, "/y", "/q")}), (Points{"/p"}));
    // A later mount on the same mount point hides the earlier one: statvfs there
    // measures the later, so the hidden disk must not be shown with its figures.
    EXPECT_EQ(pointsShown({at(1, "/", "/mnt"), at(2, "/", "/mnt")}), (Points{"/mnt"}));
    EXPECT_EQ(fileSystemsToShow({at(1, "/", "/mnt"), at(2, "/", "/mnt")})[0].minor, 2u);
    EXPECT_EQ(pointsShown({at(1, "/", "/mnt/data"), at(9, "/", "/mnt/data", "tmpfs")}), (Points{}));
    // A hidden line of a device mounted elsewhere too leaves the visible one.
    EXPECT_EQ(pointsShown({at(1, "/", "/old"), at(1, "/x", "/new"), at(2, "/", "/old")}),
              (Points{"/new", "/old"}));
    EXPECT_TRUE(fileSystemsToShow({}).empty());
}

TEST(MountInfoRulesTest, KindsAndWhatIsLeftOut) {
    for (const char* network :
         {"nfs", "nfs4", "cifs", "smb3", "9p", "ceph", "fuse.sshfs", "fuse.rclone", "fuse.s3fs"}) {
        EXPECT_EQ(kindOf(network), MountKind::Network) << network;
    }
    for (const char* fuse : {"fuse", "fuse.encfs", "fuse.gocryptfs"}) {
        EXPECT_EQ(kindOf(fuse), MountKind::Fuse) << fuse;
    }
    for (const char* local : {"ext4", "btrfs", "xfs", "vfat", "fuseblk", "zfs", "fusectl"}) {
        EXPECT_EQ(kindOf(local), MountKind::Local) << local;
    }

    Mount overlay = at(0, "/", "/", "overlay");
    EXPECT_FALSE(isLeftOut(overlay)) << "a live system's or this container's root";
    overlay.mountPoint = "/var/lib/containers/storage/overlay/1/merged";
    EXPECT_TRUE(isLeftOut(overlay));
    EXPECT_TRUE(isLeftOut(at(0, "/", "/home/u/.local/share/containers/x", "fuse.fuse-overlayfs")));
    for (const char* pseudo : {"proc", "tmpfs", "cgroup2", "autofs", "fuse.gvfsd-fuse",
                               "fuse.portal", "fuse.lxcfs", "squashfs", "erofs"}) {
        EXPECT_TRUE(isLeftOut(at(0, "/", "/x", pseudo))) << pseudo;
    }
    Mount loop{.major = 7, .root = "/", .mountPoint = "/mnt/iso", .fsType = "iso9660"};
    EXPECT_FALSE(isLeftOut(loop)) << "a writable disk image is a disk";
    loop.readOnly = true;
    EXPECT_TRUE(isLeftOut(loop));
    Mount card = at(1, "/", "/media/card", "exfat");
    card.readOnly = true;
    EXPECT_FALSE(isLeftOut(card)) << "a read-only card still has space to show";
}

} // namespace
} // namespace velto
