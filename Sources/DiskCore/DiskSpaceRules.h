#pragma once

#include "DiskCore/DiskSnapshot.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// The space of the file systems to show, from statvfs figures.
namespace velto::DiskSpaceRules {

/// The space @p blocks describe. Absent for a file system without blocks or block size
/// (a pseudo file system that slipped through). Figures a broken driver gives that cannot
/// be (more free than there are blocks, more available than free) are cut to the ones
/// above them; bytes beyond 2^64 are cut to 2^64 - 1.
std::optional<DiskSpace> space(const FileSystemBlocks& blocks);

/// How the figures of a mount point are asked for: statFileSystem, or a test's own.
using StatFs = std::function<std::optional<FileSystemBlocks>(const std::string& mountPoint)>;

/// How the figures of a mount are had. It is given the whole mount so that it can tell
/// network and FUSE mounts, whose statvfs may wait for minutes on a dead server or a stuck
/// daemon, from local ones: only a caller off the main thread may ask those directly.
using FiguresOf = std::function<std::optional<FileSystemBlocks>(const Mount& mount)>;

/// The space of each of @p mounts, in their order, from @p figuresOf. Mounts whose
/// figures cannot be had or give no space are left out.
std::vector<MountSpace> measure(const std::vector<Mount>& mounts, const FiguresOf& figuresOf);

/// The place of the file system with the largest share used, the first of equals;
/// absent for none.
std::optional<std::size_t> fullest(const std::vector<MountSpace>& fileSystems);

/// statvfs of @p mountPoint; absent when it fails.
std::optional<FileSystemBlocks> statFileSystem(const std::string& mountPoint);

} // namespace velto::DiskSpaceRules
