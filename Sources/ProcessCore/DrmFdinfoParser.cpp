/*
 * Parses an fdinfo text line by line into a DrmClient. parse() keeps lines that start with "drm-"
 * and hold a colon, and passes each key and its trimmed value to apply(). apply() fills a Reading
 * according to the key's prefix. The number helpers accept a plain unsigned integer, or one
 * followed by a blank and a unit, and refuse anything else so that the line is skipped. Once the
 * text has been read, parse() requires a driver and an id, falls back to the driver for the
 * device, and picks resident memory over total memory.
 */
#include "ProcessCore/DrmFdinfoParser.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velto::DrmFdinfoParser {
namespace {

// Compared character by character: a set search per character costs a library call each,
// and every line of every client's fdinfo passes through here on every tick.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool hasBlank(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isBlank);
}

// Strips spaces and tabs from both ends; an all-blank text gives an empty view, since first
// reaches end before the second loop runs.
std::string_view trimmed(std::string_view text) {
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && isBlank(text[first])) {
        ++first;
    }
    while (end > first && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(first, end - first);
}

// A value without white space inside: "0000:00:02.0", "i915".
std::optional<std::string_view> word(std::string_view value) {
    // Refuses empty values and values with inner blanks, so "drm-driver: i915 extra" sets no
    // driver.
    if (value.empty() || hasBlank(value)) {
        return std::nullopt;
    }
    return value;
}

// "<uint>" or "<uint> <unit>"; the unit is handed back, empty where there is none.
std::optional<std::uint64_t> number(std::string_view value, std::string_view& unit) {
    std::uint64_t result = 0;
    const char* end = value.data() + value.size();
    // from_chars stops at the first non-digit, so "12 KiB" gives 12 with stop at the space; a
    // sign, a leading blank or a value past 64 bits makes it fail.
    const auto [stop, error] = std::from_chars(value.data(), end, result);
    if (value.empty() || error != std::errc{}) {
        return std::nullopt;
    }
    // Whatever follows the digits is the unit and must begin with a blank: "12KiB" is refused, "12
    // KiB" gives the unit "KiB", and a unit with inner blanks is refused.
    unit = std::string_view(stop, static_cast<std::size_t>(end - stop));
    if (!unit.empty()) {
        if (unit.front() != ' ' && unit.front() != '\t') {
            return std::nullopt;
        }
        unit = trimmed(unit);
        if (!word(unit)) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::uint64_t> plainNumber(std::string_view value) {
    std::string_view unit;
    const std::optional<std::uint64_t> result = number(value, unit);
    // Refuses any unit, so "5 ns" is not a plain number.
    return result && unit.empty() ? result : std::nullopt;
}

std::optional<std::uint64_t> nanoseconds(std::string_view value) {
    std::string_view unit;
    const std::optional<std::uint64_t> result = number(value, unit);
    // Busy time may carry " ns" or no unit: "300 ns" gives 300, "300 us" gives nothing.
    return result && (unit.empty() || unit == "ns") ? result : std::nullopt;
}

std::optional<std::uint64_t> bytes(std::string_view value) {
    std::string_view unit;
    const std::optional<std::uint64_t> result = number(value, unit);
    if (!result) {
        return std::nullopt;
    }
    // KiB and MiB are applied as shifts: "4 MiB" gives 4 << 20 = 4194304, and a bare number counts
    // as bytes.
    unsigned shift = 0;
    if (unit == "KiB") {
        shift = 10;
    } else if (unit == "MiB") {
        shift = 20;
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    // A value the shift would push past 64 bits is refused rather than cut short; with MiB,
    // anything above 2^44 - 1.
    if (*result > (std::numeric_limits<std::uint64_t>::max() >> shift)) {
        return std::nullopt;
    }
    return *result << shift;
}

// The sum stops at the 64-bit maximum, so many large regions cannot wrap around to a small total.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Returns the engine of that name, appending an empty one with capacity 1 the first time; the
// reference lasts only until the next append.
DrmEngineUse& engineNamed(std::vector<DrmEngineUse>& engines, std::string_view name) {
    for (DrmEngineUse& engine : engines) {
        if (engine.name == name) {
            return engine;
        }
    }
    engines.push_back({});
    engines.back().name.assign(name);
    return engines.back();
}

// One counter of engine @p name, where @p value parsed.
void setCounter(std::vector<DrmEngineUse>& engines, std::string_view name,
                std::optional<std::uint64_t> value, std::uint64_t DrmEngineUse::*counter,
                bool DrmEngineUse::*present) {
    // A value that did not parse leaves the engines untouched and does not even create the engine;
    // the member pointers let all three counters share this path.
    if (value) {
        DrmEngineUse& engine = engineNamed(engines, name);
        engine.*counter = *value;
        engine.*present = true;
    }
}

// What one line after "drm-" says, applied to @p client. Keys that name something
// this list does not show (drm-maxfreq-, drm-shared-, driver keys) are passed over.
struct Reading {
    DrmClient client;
    // hasDriver and hasId decide whether parse() returns a client, and hasDevice whether the key's
    // device falls back to the driver.
    bool hasDriver = false;
    bool hasDevice = false;
    bool hasId = false;
    // Resident and total memory are summed apart, since parse() uses only one of the two sums.
    std::uint64_t residentBytes = 0;
    std::uint64_t memoryBytes = 0;
    bool hasResident = false;
};

void apply(Reading& reading, std::string_view key, std::string_view value) {
    // Longer prefixes before the shorter ones they begin with.
    constexpr std::string_view kCapacity = "engine-capacity-";
    constexpr std::string_view kEngine = "engine-";
    constexpr std::string_view kTotalCycles = "total-cycles-";
    constexpr std::string_view kCycles = "cycles-";
    constexpr std::string_view kResident = "resident-";
    constexpr std::string_view kMemory = "memory-";

    // Requires text after the prefix, so a bare "engine-" key names no engine.
    const auto named = [&](std::string_view prefix) {
        return key.size() > prefix.size() && key.starts_with(prefix);
    };
    if (key == "driver") {
        if (const auto driver = word(value)) {
            reading.client.driver.assign(*driver);
            reading.hasDriver = true;
        }
    } else if (key == "pdev") {
        if (const auto device = word(value)) {
            reading.client.key.device.assign(*device);
            reading.hasDevice = true;
        }
    } else if (key == "client-id") {
        if (const auto id = plainNumber(value)) {
            reading.client.key.id = *id;
            reading.hasId = true;
        }
    } else if (key.starts_with(kCapacity)) {
        // Tested before kEngine, because "engine-capacity-rcs" also begins with "engine-" and
        // would otherwise count as busy time of an engine called "capacity-rcs". A capacity of 0,
        // or one above 32 bits, is ignored and leaves 1.
        const auto capacity = plainNumber(value);
        if (named(kCapacity) && capacity && *capacity != 0 &&
            *capacity <= std::numeric_limits<std::uint32_t>::max()) {
            engineNamed(reading.client.engines, key.substr(kCapacity.size())).capacity =
                static_cast<std::uint32_t>(*capacity);
        }
    } else if (named(kEngine)) {
        setCounter(reading.client.engines, key.substr(kEngine.size()), nanoseconds(value),
                   &DrmEngineUse::busyNanoseconds, &DrmEngineUse::hasBusyTime);
    } else if (named(kTotalCycles)) {
        setCounter(reading.client.engines, key.substr(kTotalCycles.size()), plainNumber(value),
                   &DrmEngineUse::totalCycles, &DrmEngineUse::hasTotalCycles);
    } else if (named(kCycles)) {
        setCounter(reading.client.engines, key.substr(kCycles.size()), plainNumber(value),
                   &DrmEngineUse::cycles, &DrmEngineUse::hasCycles);
    } else if (named(kResident)) {
        // Regions add up: "resident-vram0: 2 MiB" and "resident-system0: 512 KiB" give 2097152 +
        // 524288 = 2621440. A region whose size does not parse is skipped and does not set
        // hasResident.
        if (const auto size = bytes(value)) {
            reading.residentBytes = saturatingSum(reading.residentBytes, *size);
            reading.hasResident = true;
        }
    } else if (named(kMemory)) {
        if (const auto size = bytes(value)) {
            reading.memoryBytes = saturatingSum(reading.memoryBytes, *size);
        }
    }
}

} // namespace

// Requires a name after "/dev/dri/" and no further slash: "/dev/dri/renderD128" passes, while
// "/dev/dri/" and "/dev/dri/by-path/x" do not.
bool isDrmDevicePath(std::string_view linkTarget) {
    constexpr std::string_view kFolder = "/dev/dri/";
    return linkTarget.size() > kFolder.size() && linkTarget.starts_with(kFolder) &&
           linkTarget.find('/', kFolder.size()) == std::string_view::npos;
}

std::optional<DrmClient> parse(std::string_view fdinfo) {
    constexpr std::string_view kPrefix = "drm-";
    Reading reading;
    while (!fdinfo.empty()) {
        // The last line may lack a newline; find then returns npos, which min turns into the
        // text's size.
        const std::size_t end = std::min(fdinfo.find('\n'), fdinfo.size());
        const std::string_view line = fdinfo.substr(0, end);
        // end + 1 drops the newline as well; the min keeps it within the text on the last line.
        fdinfo.remove_prefix(std::min(end + 1, fdinfo.size()));
        const std::size_t colon = line.find(':');
        if (!line.starts_with(kPrefix) || colon == std::string_view::npos) {
            continue;
        }
        // The key runs up to the first colon, so a value holding colons, such as "0000:00:02.0",
        // stays whole.
        const std::string_view key = line.substr(kPrefix.size(), colon - kPrefix.size());
        if (key.empty() || hasBlank(key)) {
            continue;
        }
        apply(reading, key, trimmed(line.substr(colon + 1)));
    }
    // Lines can come in any order, so the driver and id checks wait until the whole text is read.
    if (!reading.hasDriver || !reading.hasId) {
        return std::nullopt;
    }
    if (!reading.hasDevice) {
        // The id is then unique over the machine; the driver keeps it apart from a
        // PCI device's ids all the same.
        reading.client.key.device = reading.client.driver;
    }
    // Resident memory is used where any region reported it, otherwise the drm-memory total, which
    // is 0 when neither appeared.
    reading.client.memoryBytes = reading.hasResident ? reading.residentBytes : reading.memoryBytes;
    return std::move(reading.client);
}

// Engines found only in current are left as read, and engines found only in previous are not added
// back. Only the three counters are raised; capacity and the presence flags stay as read.
void holdLargest(const DrmClient& previous, DrmClient& current) {
    for (DrmEngineUse& engine : current.engines) {
        const auto before =
            std::find_if(previous.engines.begin(), previous.engines.end(),
                         [&](const DrmEngineUse& old) { return old.name == engine.name; });
        if (before == previous.engines.end()) {
            continue;
        }
        engine.busyNanoseconds = std::max(engine.busyNanoseconds, before->busyNanoseconds);
        engine.cycles = std::max(engine.cycles, before->cycles);
        engine.totalCycles = std::max(engine.totalCycles, before->totalCycles);
    }
}

} // namespace velto::DrmFdinfoParser
