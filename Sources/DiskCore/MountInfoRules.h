#pragma once

#include "DiskCore/DiskSnapshot.h"

#include <string>
#include <string_view>
#include <vector>

/// Which mounts of /proc/self/mountinfo are file systems a person keeps data on.
namespace velto::MountInfoRules {

/// The mounts of a mountinfo text, in its order. A line without the ten fields around its
/// "-" separator, or whose device is not "major:minor", is left out; the rest still count.
std::vector<Mount> parse(std::string_view text);

/// A mountinfo path with its octal escapes ("\040" for a blank, "\134" for a backslash)
/// turned back into bytes; a backslash not followed by three octal digits stays as it is.
std::string unescape(std::string_view field);

/// Network for the file systems of a server (NFS, SMB, 9p, Ceph, sshfs, rclone and other
/// FUSE clients of a remote store), Fuse for any other FUSE file system but fuseblk
/// (ntfs-3g and exfat on a block device, which is local), Local for the rest.
MountKind kindOf(std::string_view fsType);

/// True for a mount that holds no data of its own to show: the kernel's and the
/// desktop's pseudo file systems (proc, sysfs, tmpfs, cgroup, gvfs, the document portal
/// and the like), container overlays (an overlay anywhere but at "/", where it is a live
/// system's or this container's root), and read-only images (squashfs such as snaps,
/// erofs, anything mounted read-only from a loop device), which always read full.
bool isLeftOut(const Mount& mount);

/// The file systems to show, one line each, in mountinfo order: the mounts not left out
/// and not hidden under a later mount on the same mount point (statvfs there would
/// measure the later one), one per device. Of a device mounted more than once (bind
/// mounts, btrfs subvolumes) the line that shows its whole ("/" as root) is kept, else
/// the one with the shortest mount point, else the first.
std::vector<Mount> fileSystemsToShow(const std::vector<Mount>& mounts);

} // namespace velto::MountInfoRules
