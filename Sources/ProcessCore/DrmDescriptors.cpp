#include "ProcessCore/DrmDescriptors.h"

#include "ProcessCore/DrmFdinfoParser.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velto::DrmDescriptors {

Listing list(int procFolder, std::string_view pid, std::vector<int>& descriptors) {
    // "<pid>/fd": a pid has at most ten digits.
    char path[24];
    if (pid.size() + 4 > sizeof path) {
        return Listing::Gone;
    }
    pid.copy(path, pid.size());
    std::char_traits<char>::copy(path + pid.size(), "/fd", 4);
    const int folderFd = ::openat(procFolder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        // ENOENT and ESRCH: the process ended. Anything else keeps its descriptors from us.
        return errno == ENOENT || errno == ESRCH ? Listing::Gone : Listing::NotAllowed;
    }
    DIR* folder = ::fdopendir(folderFd);
    if (folder == nullptr) {
        ::close(folderFd);
        return Listing::NotAllowed;
    }
    // A DRM node's path is short ("/dev/dri/renderD128"); a longer target is not one.
    char target[64];
    while (const dirent* entry = ::readdir(folder)) {
        int number = 0;
        const char* end = entry->d_name + std::char_traits<char>::length(entry->d_name);
        const auto [stop, error] = std::from_chars(entry->d_name, end, number);
        if (error != std::errc{} || stop != end || number < 0) {
            continue;
        }
        const ssize_t length = ::readlinkat(folderFd, entry->d_name, target, sizeof target);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof target &&
            DrmFdinfoParser::isDrmDevicePath(
                std::string_view(target, static_cast<std::size_t>(length)))) {
            descriptors.push_back(number);
        }
    }
    ::closedir(folder);
    return Listing::Listed;
}

} // namespace velto::DrmDescriptors
