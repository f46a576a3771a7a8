#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velto {

/// Where a mounted file system keeps its data, which decides whether asking it for its
/// size can hang.
enum class MountKind {
    Local,   ///< a block device or a file system of this machine
    Network, ///< NFS, SMB and the like: a dead server blocks statvfs
    Fuse,    ///< a user space file system: its daemon answers statvfs, or never does
};

/// One line of /proc/self/mountinfo, with its paths unescaped.
struct Mount {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    /// The folder of the file system this mount shows: "/" for the whole of it.
    std::string root{};
    std::string mountPoint{};
    /// "ext4", "nfs4", "fuse.sshfs".
    std::string fsType{};
    /// "/dev/nvme0n1p2", "nas.lan:/export".
    std::string source{};
    bool readOnly = false;
    MountKind kind = MountKind::Local;

    friend bool operator==(const Mount&, const Mount&) = default;
};

/// One device's line of /proc/diskstats: its cumulative sectors of 512 bytes.
struct DiskCounters {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string name{};
    std::uint64_t sectorsRead = 0;
    std::uint64_t sectorsWritten = 0;

    friend bool operator==(const DiskCounters&, const DiskCounters&) = default;
};

/// A whole disk's transfer over one interval.
struct DiskRate {
    std::string name{};
    double readBytesPerSecond = 0.0;
    double writtenBytesPerSecond = 0.0;

    friend bool operator==(const DiskRate&, const DiskRate&) = default;
};

/// What statvfs tells of a file system, in blocks of blockSize bytes (its f_frsize).
struct FileSystemBlocks {
    std::uint64_t blockSize = 0;
    std::uint64_t blocks = 0;
    /// Free blocks, those kept for root included.
    std::uint64_t freeBlocks = 0;
    /// Free blocks an ordinary user may fill.
    std::uint64_t availableBlocks = 0;

    friend bool operator==(const FileSystemBlocks&, const FileSystemBlocks&) = default;
};

/// A file system's space in bytes.
struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t usedBytes = 0;
    /// What an ordinary user may still write.
    std::uint64_t availableBytes = 0;
    /// used / (used + available), as df shows it: a file system whose reserve alone is
    /// left reads full, since nothing but root can write to it.
    double usedRatio = 0.0;

    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;
};

/// A file system to show and its space.
struct MountSpace {
    Mount mount;
    DiskSpace space;

    friend bool operator==(const MountSpace&, const MountSpace&) = default;
};

/// One tick of the disk gauge: the file systems to show with their space, the whole
/// disks' rates over the interval before it, and the fullest file system.
struct DiskSnapshot {
    std::vector<MountSpace> fileSystems;
    /// Network and FUSE mounts whose server has not answered for its space in time.
    std::vector<Mount> notResponding{};
    /// 0 for every disk in the first tick of a run, which has no interval.
    std::vector<DiskRate> disks;
    /// The sum of disks, named "total".
    DiskRate total{.name = "total"};
    /// The place in fileSystems of the fullest one, the headline; absent without any.
    std::optional<std::size_t> fullest;

    /// The fullest file system's share used, 0 without one: the status item's figure.
    double fullestShare() const { return fullest ? fileSystems[*fullest].space.usedRatio : 0.0; }

    friend bool operator==(const DiskSnapshot&, const DiskSnapshot&) = default;
};

} // namespace velto
