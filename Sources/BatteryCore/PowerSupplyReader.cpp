/*
 * Keeps each battery's power supply attribute files open between folder walks and turns one read
 * of each into Battery figures through PowerSupplyRules. read() walks the folder on its first
 * call, once m_rescanEvery reads have passed, and on the read after one that found a device gone.
 * rescan() replaces every Supply, which closes the old descriptors through Supply's destructor,
 * then opens one descriptor per attribute. The text buffers live on read()'s stack, so the views
 * passed to PowerSupplyRules::battery hold only until the next supply overwrites them. release()
 * drops every descriptor and makes the next read walk the folder.
 */
#include "BatteryCore/PowerSupplyReader.h"

#include <GaugeKit/RootFolder.h>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>

namespace velto {
namespace {

using PowerSupplyRules::kAttributeCount;

// Every attribute the gauge reads is one short line.
constexpr std::size_t kMaxText = 64;

/// Reads what @p fd holds from its start into @p text; absent on an error. @p gone is
/// set when the device itself went away.
std::optional<std::string_view> readAt(int fd, char* text, std::size_t size, bool& gone) {
    // pread at offset 0 reads a kept descriptor from its start again, so no lseek is needed
    // between ticks; an interrupted call is tried again.
    for (;;) {
        const ssize_t got = ::pread(fd, text, size, 0);
        if (got >= 0) {
            // A text longer than size is cut at size bytes.
            return std::string_view(text, static_cast<std::size_t>(got));
        }
        if (errno != EINTR) {
            // ENODEV, ENOENT and EBADF mark the supply as gone. The flag is only ever set here and
            // never cleared, so one failing file anywhere in a read is enough.
            gone = gone || errno == ENODEV || errno == ENOENT || errno == EBADF;
            return std::nullopt;
        }
    }
}

/// The whole of a small file read once, empty when it cannot be read.
std::string readOnce(const std::string& path) {
    // Used only on a walk, for type, scope and model_name. A missing file gives an empty string,
    // which isSystemBattery takes as an absent scope.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char text[kMaxText];
    bool gone = false;
    const std::optional<std::string_view> read = readAt(fd, text, sizeof text, gone);
    ::close(fd);
    return read ? std::string(*read) : std::string();
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Skips ".", ".." and any hidden entry.
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    // Plain string order: BAT0 comes before BAT1, and BAT10 also comes before BAT2.
    std::sort(names.begin(), names.end());
    return names;
}

/// The batteries' folders under @p folder, with their names.
std::vector<std::pair<std::string, std::string>> batteryFolders(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    for (std::string& name : entries(folder)) {
        const std::string path = folder + '/' + name + '/';
        // Only type must match; a missing scope file passes, and only a scope of "Device" excludes
        // the supply.
        if (PowerSupplyRules::isSystemBattery(readOnce(path + "type"), readOnce(path + "scope"))) {
            found.emplace_back(std::move(name), path);
        }
    }
    return found;
}

} // namespace

/// One battery's attribute files, open (or -1 where the driver offers none).
struct PowerSupplyReader::Supply {
    std::string name;
    std::string model;
    std::array<int, kAttributeCount> fds;

    // Every slot starts at -1, so the destructor closes only what rescan() opened.
    Supply(std::string n, std::string m) : name(std::move(n)), model(std::move(m)) { fds.fill(-1); }
    // Takes over the descriptors and leaves -1 in the source, so a moved-from Supply closes
    // nothing and no descriptor is closed twice when the vector grows.
    Supply(Supply&& other) noexcept
        : name(std::move(other.name)), model(std::move(other.model)), fds(other.fds) {
        other.fds.fill(-1);
    }
    // Only move construction is needed, because m_supplies is only cleared and appended to.
    Supply& operator=(Supply&&) = delete;
    ~Supply() {
        for (const int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// A rescanEvery of 0 becomes 1, which walks the folder on every read.
PowerSupplyReader::PowerSupplyReader(std::string_view rootFolder, unsigned rescanEvery)
    : m_folder(underRootFolder(rootFolder, "sys/class/power_supply")),
      m_rescanEvery(std::max(rescanEvery, 1u)) {}

PowerSupplyReader::~PowerSupplyReader() = default;

// Opens no attribute file and keeps nothing. Present is not checked, so a bay without its battery
// still counts.
bool PowerSupplyReader::hasBattery(std::string_view rootFolder) {
    return !batteryFolders(underRootFolder(rootFolder, "sys/class/power_supply")).empty();
}

void PowerSupplyReader::release() {
    m_supplies.clear();
    m_scanned = false;
}

std::size_t PowerSupplyReader::openFiles() const {
    std::size_t count = 0;
    for (const Supply& supply : m_supplies) {
        count += static_cast<std::size_t>(
            std::count_if(supply.fds.begin(), supply.fds.end(), [](int fd) { return fd >= 0; }));
    }
    return count;
}

// Clearing first closes every kept descriptor before new ones are opened. An attribute the driver
// lacks stays -1, and its text stays absent in read().
void PowerSupplyReader::rescan() {
    m_supplies.clear();
    for (auto& [name, path] : batteryFolders(m_folder)) {
        Supply supply(std::move(name), PowerSupplyRules::firstLine(readOnce(path + "model_name")));
        for (std::size_t i = 0; i < kAttributeCount; ++i) {
            supply.fds[i] =
                ::open((path + PowerSupplyRules::kAttributeFiles[i]).c_str(), O_RDONLY | O_CLOEXEC);
        }
        m_supplies.push_back(std::move(supply));
    }
}

std::vector<Battery> PowerSupplyReader::read() {
    // With rescanEvery 300, the walks happen on reads 1, 301, 601 and so on, and also on the read
    // after any read that set gone.
    if (!m_scanned || m_readsSinceScan >= m_rescanEvery) {
        rescan();
        m_scanned = true;
        m_readsSinceScan = 0;
    }
    ++m_readsSinceScan;

    std::vector<Battery> batteries;
    batteries.reserve(m_supplies.size());
    // One buffer per attribute, because all of a supply's texts must stay valid together until
    // battery() has parsed them.
    char buffers[kAttributeCount][kMaxText];
    bool gone = false;
    for (const Supply& supply : m_supplies) {
        PowerSupplyRules::SupplyTexts texts;
        for (std::size_t i = 0; i < kAttributeCount; ++i) {
            if (supply.fds[i] >= 0) {
                texts[i] = readAt(supply.fds[i], buffers[i], kMaxText, gone);
            }
        }
        // A battery whose present file reads 0 is left out, but its descriptors stay open for the
        // next read.
        if (std::optional<Battery> battery =
                PowerSupplyRules::battery(supply.name, supply.model, texts)) {
            batteries.push_back(std::move(*battery));
        }
    }
    // This read's figures are still returned.
    if (gone) {
        m_scanned = false; // walk the folder again on the next read
    }
    return batteries;
}

} // namespace velto
