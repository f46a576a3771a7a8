#pragma once

#include <dirent.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace velto::test {

/// How many of this process's open descriptors lead to something that starts with
/// @p target: a path such as "/proc/uptime", or "socket:" for any socket.
inline int openDescriptorsTo(std::string_view target) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char link[4096];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length > 0 &&
            std::string_view(link, static_cast<std::size_t>(length)).starts_with(target)) {
            ++count;
        }
    }
    ::closedir(folder);
    return count;
}

} // namespace velto::test
