/*
 * Parses mountinfo lines into Mount records, classifies file system types as local, network or
 * FUSE, and narrows the list to one shown line per device. fileSystemsToShow relies on parse
 * keeping file order: a later line on the same mount point hides earlier ones, and the final sort
 * by address restores that order. The type tables feed both kindOf and isLeftOut, so adding a name
 * changes what is shown or how it is probed.
 */
#include "DiskCore/MountInfoRules.h"

#include "DiskCore/TextFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <optional>

namespace velto::MountInfoRules {
namespace {

// Mountinfo writes blanks inside paths as escapes, so a blank always ends a field.
std::string_view nextField(std::string_view& rest) {
    return TextFields::nextField(rest, " ");
}

bool parseNumber(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool hasOption(std::string_view options, std::string_view wanted) {
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        // With npos, substr takes the rest, so the last option is checked too. Only whole options
        // match, so a longer option starting with "ro" does not count.
        if (options.substr(0, comma) == wanted) {
            return true;
        }
        options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    }
    return false;
}

std::optional<Mount> parseLine(std::string_view line) {
    // Without this, a trailing carriage return would stick to the last field.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string_view rest = line;
    // Mount ID, parent ID, major:minor, root, mount point and mount options. If any one is
    // missing, the line is dropped.
    std::array<std::string_view, 6> head;
    for (std::string_view& field : head) {
        field = nextField(rest);
        if (field.empty()) {
            return std::nullopt;
        }
    }
    // Optional fields ("shared:1", "master:2") run up to the separator.
    std::string_view field = nextField(rest);
    // If the line runs out without a "-", field ends empty and the check below rejects the line.
    while (!field.empty() && field != "-") {
        field = nextField(rest);
    }
    const std::string_view fsType = nextField(rest);
    const std::string_view source = nextField(rest);
    const std::string_view superOptions = nextField(rest);
    if (field != "-" || fsType.empty() || source.empty()) {
        return std::nullopt;
    }
    const std::string_view device = head[2];
    const std::size_t colon = device.find(':');
    Mount mount;
    if (colon == std::string_view::npos || !parseNumber(device.substr(0, colon), mount.major) ||
        !parseNumber(device.substr(colon + 1), mount.minor)) {
        return std::nullopt;
    }
    mount.root = unescape(head[3]);
    mount.mountPoint = unescape(head[4]);
    mount.fsType = std::string(fsType);
    mount.source = unescape(source);
    // The mount is read-only if either its own options or the superblock's options say so.
    mount.readOnly = hasOption(head[5], "ro") || hasOption(superOptions, "ro");
    mount.kind = kindOf(fsType);
    return mount;
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 11> kNetworkTypes{
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs", "lustre"};
// FUSE clients of a remote store, by their subtype.
constexpr std::array<std::string_view, 8> kNetworkFuse{
    "sshfs", "rclone", "s3fs", "davfs", "curlftpfs", "gcsfuse", "glusterfs", "goofys"};

constexpr std::array<std::string_view, 24> kPseudoTypes{
    "proc",     "sysfs",       "devtmpfs",   "devpts",  "tmpfs",     "ramfs",
    "cgroup",   "cgroup2",     "securityfs", "pstore",  "efivarfs",  "bpf",
    "autofs",   "mqueue",      "hugetlbfs",  "debugfs", "tracefs",   "fusectl",
    "configfs", "binfmt_misc", "rpc_pipefs", "nsfs",    "selinuxfs", "nfsd"};
// Desktop and container helpers that show a view of other files, not a store of their own.
constexpr std::array<std::string_view, 6> kPseudoFuse{
    "gvfsd-fuse", "gvfs-fuse-daemon", "portal", "lxcfs", "snapfuse", "fuse-overlayfs"};
constexpr std::array<std::string_view, 2> kImageTypes{"squashfs", "erofs"};

constexpr std::uint32_t kLoopMajor = 7;

// Empty for any type without the "fuse." prefix; an empty subtype matches no table entry.
std::string_view fuseSubtype(std::string_view fsType) {
    constexpr std::string_view prefix = "fuse.";
    return fsType.substr(0, prefix.size()) == prefix ? fsType.substr(prefix.size())
                                                     : std::string_view{};
}

bool isOverlay(std::string_view fsType) {
    return fsType == "overlay" || fsType == "aufs" || fuseSubtype(fsType) == "fuse-overlayfs";
}

// Of two mounts of one device, whether @p a shows it better than @p b.
bool showsBetter(const Mount& a, const Mount& b) {
    // A whole-device mount beats a subtree. Between two of a kind the shorter mount point wins; on
    // equal length the result is false, so the line already kept stays.
    const bool aWhole = a.root == "/";
    const bool bWhole = b.root == "/";
    if (aWhole != bWhole) {
        return aWhole;
    }
    return a.mountPoint.size() < b.mountPoint.size();
}

} // namespace

std::vector<Mount> parse(std::string_view text) {
    return TextFields::parseLines(text, parseLine);
}

std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Requiring field[i+1] <= '3' caps the value at 255 ("\377"), and i + 3 < size ensures all
        // three digits exist. "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' &&
            isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            // Together with the loop's ++i, this moves past all four characters of the escape.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

MountKind kindOf(std::string_view fsType) {
    if (isOneOf(fsType, kNetworkTypes)) {
        return MountKind::Network;
    }
    const std::string_view subtype = fuseSubtype(fsType);
    if (isOneOf(subtype, kNetworkFuse)) {
        return MountKind::Network;
    }
    // Plain "fuse" and any other "fuse.x" are Fuse. "fuseblk" has neither form, so it stays Local.
    if (fsType == "fuse" || !subtype.empty()) {
        return MountKind::Fuse;
    }
    return MountKind::Local;
}

bool isLeftOut(const Mount& mount) {
    // Checked first: an overlay at "/" is shown, even for fuse-overlayfs, which is also in
    // kPseudoFuse.
    if (isOverlay(mount.fsType)) {
        return mount.mountPoint != "/";
    }
    if (isOneOf(mount.fsType, kPseudoTypes) || isOneOf(fuseSubtype(mount.fsType), kPseudoFuse)) {
        return true;
    }
    // A read-only loop mount is hidden whatever its type; a writable one is kept.
    return isOneOf(mount.fsType, kImageTypes) || (mount.major == kLoopMajor && mount.readOnly);
}

std::vector<Mount> fileSystemsToShow(const std::vector<Mount>& mounts) {
    std::vector<const Mount*> chosen;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const Mount& mount = mounts[i];
        // Scans every later line, which is quadratic in the number of mounts.
        const bool hidden =
            std::any_of(mounts.begin() + static_cast<std::ptrdiff_t>(i) + 1, mounts.end(),
                        [&](const Mount& later) { return later.mountPoint == mount.mountPoint; });
        if (hidden || isLeftOut(mount)) {
            continue;
        }
        // The kept pointers point into mounts, which is not changed while they are in use.
        const auto same = std::find_if(chosen.begin(), chosen.end(), [&](const Mount* kept) {
            return kept->major == mount.major && kept->minor == mount.minor;
        });
        if (same == chosen.end()) {
            chosen.push_back(&mount);
        } else if (showsBetter(mount, **same)) {
            *same = &mount;
        }
    }
    std::vector<Mount> shown;
    shown.reserve(chosen.size());
    // A better line may come later than the first of its device: keep mountinfo's order.
    std::sort(chosen.begin(), chosen.end());
    for (const Mount* mount : chosen) {
        shown.push_back(*mount);
    }
    return shown;
}

} // namespace velto::MountInfoRules
