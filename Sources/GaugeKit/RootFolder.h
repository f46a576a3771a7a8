#pragma once

#include <string>
#include <string_view>

namespace velto {

/// The folder a gauge finds the kernel's files under, /proc and /sys included: "/" on a
/// running system. Tests give a folder laid out the same way with the files they write.
inline constexpr std::string_view kSystemRootFolder = "/";

/// @p relative, such as "proc/stat", under @p rootFolder.
inline std::string underRootFolder(std::string_view rootFolder, std::string_view relative) {
    std::string path(rootFolder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += relative;
    return path;
}

} // namespace velto
