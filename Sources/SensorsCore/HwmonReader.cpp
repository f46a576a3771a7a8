/*
 * Finds hwmon devices by listing the hwmon folder, keeps each usable temperature and fan input
 * file open, and turns their texts into SensorChip lists on each read. rescan builds m_devices:
 * folders sorted by number, each device's driver name, a key unique among devices of the same
 * driver, and for every input its key, label and critical value. read decides from a counter and a
 * flag whether to rescan first, then rereads every kept file from offset 0 and fills the caller's
 * vectors in place. HwmonRules does all parsing and range checks; this code only handles files and
 * bookkeeping.
 */
#include "SensorsCore/HwmonReader.h"

#include "SensorsCore/HwmonRules.h"

#include <GaugeKit/RootFolder.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>

namespace velto {
namespace {

// Every hwmon attribute is one short line; a longer text is not one of them.
constexpr std::size_t kMaxText = 64;

/// A small attribute file kept open between reads, read from offset 0 each time.
class KeptFile {
public:
    // O_CLOEXEC keeps the descriptor out of child processes; a failed open leaves m_fd negative,
    // which isOpen reports and the destructor skips.
    explicit KeptFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~KeptFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // The moved-from file is left with -1, so only the new owner closes the descriptor; this is
    // what lets an Input holding a KeptFile be moved into a vector.
    KeptFile(KeptFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    KeptFile& operator=(KeptFile&&) = delete;
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    /// The text, valid until the next read; absent when the driver answered with an
    /// error. @p gone is set when the device itself went away.
    std::optional<std::string_view> read(bool& gone) {
        for (;;) {
            // pread at offset 0 rereads from the start with no seek between reads; at most sizeof
            // m_text (64) bytes come back, so a longer text is cut.
            const ssize_t got = ::pread(m_fd, m_text, sizeof m_text, 0);
            if (got >= 0) {
                return std::string_view(m_text, static_cast<std::size_t>(got));
            }
            // A read interrupted by a signal is retried rather than taken as a driver error.
            if (errno == EINTR) {
                continue;
            }
            // These errno values mean the device or its file is gone, which leads read() to walk
            // the folder again; other errors such as EIO or ENODATA only drop this one reading.
            gone = errno == ENODEV || errno == ENOENT || errno == EBADF;
            return std::nullopt;
        }
    }

private:
    int m_fd;
    char m_text[kMaxText] = {};
};

/// The whole of a small file read once, absent when it cannot be read.
std::optional<std::string> readOnce(const std::string& path) {
    // The descriptor closes when this function returns, so nothing read once stays open.
    KeptFile file(path);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    bool gone = false;
    const std::optional<std::string_view> text = file.read(gone);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

/// The names in @p folder, absent when it cannot be listed.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    // Every name is kept, "." and ".." included; callers filter through hwmonNumber and inputName.
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

std::optional<unsigned> hwmonNumber(std::string_view name) {
    // Accepts "hwmon" followed only by decimal digits: "hwmon12" gives 12, while "hwmon" alone or
    // "hwmonX" gives nothing.
    if (name.substr(0, 5) != "hwmon" || name.size() == 5) {
        return std::nullopt;
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(name.data() + 5, name.data() + name.size(), number);
    if (error != std::errc{} || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

struct HwmonReader::Input {
    SensorKind kind;
    unsigned index;
    std::string attribute;
    std::string key;
    std::string label;
    double critical;
    KeptFile file;
};

struct HwmonReader::Device {
    std::string driver;
    std::string key;
    std::vector<Input> inputs;
};

// A rescanEvery of 0 is raised to 1, which walks the folder on every read.
HwmonReader::HwmonReader(std::string_view rootFolder, unsigned rescanEvery)
    : m_hwmonFolder(underRootFolder(rootFolder, "sys/class/hwmon")),
      m_rescanEvery(std::max(rescanEvery, 1u)) {}

HwmonReader::~HwmonReader() = default;

bool HwmonReader::hasTemperature(std::string_view rootFolder) {
    // A short-lived reader does one walk and one read; its files close when it goes out of scope.
    HwmonReader reader(rootFolder);
    for (const SensorChip& chip : reader.read())
        for (const Sensor& sensor : chip.sensors)
            if (sensor.kind == SensorKind::Temperature)
                return true;
    return false;
}

std::size_t HwmonReader::openInputs() const {
    std::size_t count = 0;
    for (const Device& device : m_devices) {
        count += device.inputs.size();
    }
    return count;
}

void HwmonReader::release() {
    // Destroying the devices closes every KeptFile; clearing m_scanned makes the next read rescan.
    m_devices.clear();
    m_scanned = false;
}

void HwmonReader::rescan() {
    // The old devices go first, so their files close before the walk opens them again.
    m_devices.clear();
    std::vector<std::pair<unsigned, std::string>> folders;
    for (std::string& name : entries(m_hwmonFolder)) {
        if (const std::optional<unsigned> number = hwmonNumber(name)) {
            folders.emplace_back(*number, std::move(name));
        }
    }
    // Pairs sort by number first, so hwmon2 comes before hwmon10, which a sort by name would
    // reverse.
    std::sort(folders.begin(), folders.end());

    for (const auto& [number, name] : folders) {
        const std::string folder = m_hwmonFolder + '/' + name + '/';
        const std::optional<std::string> driverText = readOnce(folder + "name");
        const std::string driver = driverText ? HwmonRules::firstLine(*driverText) : std::string();
        if (driver.empty()) {
            continue; // not a sensor device the interface describes
        }
        Device device{driver, driver, {}};
        // The key counts devices of the same driver already kept: the first nvme stays "nvme", the
        // second becomes "nvme2", the third "nvme3"; a device dropped for having no inputs is not
        // counted.
        const auto sameDriver = std::count_if(m_devices.begin(), m_devices.end(),
                                              [&](const Device& d) { return d.driver == driver; });
        if (sameDriver > 0) {
            device.key += std::to_string(sameDriver + 1);
        }

        std::vector<std::pair<HwmonRules::InputName, std::string>> inputs;
        for (const std::string& file : entries(folder)) {
            if (const auto input = HwmonRules::inputName(file)) {
                // Drops the six characters of "_input": "temp3_input" gives the attribute "temp3",
                // which prefixes the _label and _crit files.
                inputs.emplace_back(*input, file.substr(0, file.size() - 6));
            }
        }
        // Temperatures first, each kind by its number.
        std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.kind, a.first.index) < std::pair(b.first.kind, b.first.index);
        });

        std::set<std::string> keys;
        for (const auto& [input, attribute] : inputs) {
            KeptFile file(folder + attribute + "_input");
            // An input that cannot be opened now is left out until the next walk.
            if (!file.isOpen()) {
                continue;
            }
            const std::optional<std::string> labelText = readOnce(folder + attribute + "_label");
            std::string label = labelText ? HwmonRules::firstLine(*labelText) : std::string();
            std::string key = HwmonRules::keyPart(label);
            // The label's key is used unless it is empty or already taken in this device; then the
            // attribute name is used, so two "Core 0" labels give "core_0" and, say, "temp3".
            if (key.empty() || keys.count(key) != 0) {
                key = attribute;
            }
            keys.insert(key);
            double critical = std::numeric_limits<double>::quiet_NaN();
            // Only temperatures get a critical value; for fans it stays NaN, which the detail view
            // reads as having none.
            if (input.kind == SensorKind::Temperature) {
                if (const auto text = readOnce(folder + attribute + "_crit")) {
                    critical = HwmonRules::celsius(*text).value_or(critical);
                }
            }
            device.inputs.push_back(Input{input.kind, input.index, attribute, std::move(key),
                                          std::move(label), critical, std::move(file)});
        }
        if (!device.inputs.empty()) {
            m_devices.push_back(std::move(device));
        }
    }
}

std::vector<SensorChip> HwmonReader::read() {
    std::vector<SensorChip> chips;
    read(chips);
    return chips;
}

void HwmonReader::read(std::vector<SensorChip>& chips) {
    // With rescanEvery 300: the first read walks and counts 1, reads 2 to 300 reuse the open
    // files, and read 301 finds the counter at 300 and walks again.
    if (!m_scanned || m_readsSinceScan >= m_rescanEvery) {
        rescan();
        m_scanned = true;
        m_readsSinceScan = 0;
    }
    ++m_readsSinceScan;

    std::size_t chipCount = 0;
    // gone is shared by the reads of every input and holds what the last failing read reported.
    bool gone = false;
    // chipCount and sensorCount track how many entries are filled; existing entries are
    // overwritten in place and new ones appended only when the vector runs out.
    for (Device& device : m_devices) {
        if (chipCount == chips.size()) {
            chips.emplace_back();
        }
        SensorChip& chip = chips[chipCount];
        std::size_t sensorCount = 0;
        for (Input& input : device.inputs) {
            const std::optional<std::string_view> text = input.file.read(gone);
            // A failed read or an out-of-range figure skips only this sensor for this read; its
            // file stays open.
            if (!text) {
                continue;
            }
            const std::optional<double> value = input.kind == SensorKind::Temperature
                                                    ? HwmonRules::celsius(*text)
                                                    : HwmonRules::rpm(*text);
            if (!value) {
                continue;
            }
            if (sensorCount == chip.sensors.size()) {
                chip.sensors.emplace_back();
            }
            Sensor& sensor = chip.sensors[sensorCount++];
            sensor.kind = input.kind;
            sensor.attribute.assign(input.attribute);
            sensor.key.assign(input.key);
            sensor.label.assign(input.label);
            sensor.value = *value;
            sensor.critical = input.critical;
        }
        // Shrinking drops sensors left from a longer earlier read; a chip left with none is not
        // counted, so the next device reuses its slot.
        chip.sensors.resize(sensorCount);
        if (sensorCount > 0) {
            chip.driver.assign(device.driver);
            chip.key.assign(device.key);
            ++chipCount;
        }
    }
    // Trims chips left over from an earlier read with more devices.
    chips.resize(chipCount);
    if (gone) {
        m_scanned = false; // walk the folder again on the next read
    }
}

} // namespace velto
