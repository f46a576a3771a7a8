/*
 * Turns statvfs block figures into byte space and a used share, measures a list of mounts through
 * a caller's lookup, and picks the fullest. measure drops mounts that give no space, so the index
 * fullest returns refers to the measured list and not to the mounts given.
 */
#include "DiskCore/DiskSpaceRules.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

namespace velto::DiskSpaceRules {
namespace {

// Saturates instead of wrapping: 2^40 blocks of 2^25 bytes, which is 2^65 bytes, would otherwise
// wrap to 0.
std::uint64_t bytes(std::uint64_t blocks, std::uint64_t blockSize) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(blocks, blockSize, &product)
               ? std::numeric_limits<std::uint64_t>::max()
               : product;
}

} // namespace

std::optional<DiskSpace> space(const FileSystemBlocks& blocks) {
    if (blocks.blocks == 0 || blocks.blockSize == 0) {
        return std::nullopt;
    }
    // Clamped in this order to keep available <= free <= blocks so that used cannot underflow:
    // blocks 100, free 120 and available 130 give used 0 and available 100.
    const std::uint64_t free = std::min(blocks.freeBlocks, blocks.blocks);
    const std::uint64_t available = std::min(blocks.availableBlocks, free);
    const std::uint64_t used = blocks.blocks - free;
    DiskSpace result{
        .totalBytes = bytes(blocks.blocks, blocks.blockSize),
        .usedBytes = bytes(used, blocks.blockSize),
        .availableBytes = bytes(available, blocks.blockSize),
    };
    // In blocks, which cannot overflow as bytes can.
    const double writable = static_cast<double>(used) + static_cast<double>(available);
    // Used 60 and available 30 give 0.667. Blocks 100, free 100 and available 0 give 0 / 0; such a
    // file system reads full, 1.0.
    result.usedRatio = writable > 0.0 ? static_cast<double>(used) / writable : 1.0;
    return result;
}

std::vector<MountSpace> measure(const std::vector<Mount>& mounts, const FiguresOf& figuresOf) {
    std::vector<MountSpace> measured;
    for (const Mount& mount : mounts) {
        const std::optional<FileSystemBlocks> blocks = figuresOf(mount);
        const std::optional<DiskSpace> figures = blocks ? space(*blocks) : std::nullopt;
        if (figures) {
            measured.push_back({mount, *figures});
        }
    }
    return measured;
}

std::optional<std::size_t> fullest(const std::vector<MountSpace>& fileSystems) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < fileSystems.size(); ++i) {
        // Strict > keeps the first of equal shares.
        if (!found || fileSystems[i].space.usedRatio > fileSystems[*found].space.usedRatio) {
            found = i;
        }
    }
    return found;
}

std::optional<FileSystemBlocks> statFileSystem(const std::string& mountPoint) {
    struct statvfs figures {};
    int result = 0;
    // A signal that interrupts the call is retried rather than taken as a failure.
    do {
        result = ::statvfs(mountPoint.c_str(), &figures);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return std::nullopt;
    }
    // Falls back to f_bsize when f_frsize is 0.
    return FileSystemBlocks{
        .blockSize = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize,
        .blocks = figures.f_blocks,
        .freeBlocks = figures.f_bfree,
        .availableBlocks = figures.f_bavail,
    };
}

} // namespace velto::DiskSpaceRules
