#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Finds the descriptors of a process that are open on a DRM device, the ones whose
/// fdinfo carries DRM client figures.
namespace velto::DrmDescriptors {

/// What looking at a process's descriptors came to.
enum class Listing {
    Listed,
    /// Its fd folder exists but could not be opened: another user's process, whose
    /// descriptors only root may look at.
    NotAllowed,
    /// The process ended.
    Gone,
};

/// Appends to @p descriptors the numbers of the descriptors of process @p pid whose
/// <pid>/fd/<n> link, under the open proc folder @p procFolder, leads into /dev/dri/.
/// Only the links are read: sockets, pipes and files are passed over for the price of
/// one readlink each, and nothing is opened but the fd folder.
Listing list(int procFolder, std::string_view pid, std::vector<int>& descriptors);

} // namespace velto::DrmDescriptors
