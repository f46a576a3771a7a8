/*
 * Parses hwmon attribute texts into checked figures, turns drivers, labels and attributes into
 * keys and display titles, and picks the headline temperature. celsius and rpm share wholeNumber,
 * which trims blanks and requires the whole text to be one integer before their range limits
 * apply. headline walks chips in order and ranks each temperature by how well its label marks a
 * CPU package, with the chip's driver deciding which labels count.
 */
#include "SensorsCore/HwmonRules.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace velto::HwmonRules {
namespace {

constexpr double kLowestCelsius = -40.0;
constexpr double kHighestCelsius = 150.0;
constexpr double kHighestRpm = 30000.0;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// By hand: every input read of every tick passes here, and the search of the standard
// library asks memchr once for each character.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    text = trimmed(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses partial parses such as "45000abc" and an empty or all-blank text; "  45000\n" passes
    // as 45000.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

enum class CpuDriver { None, Intel, Amd };

CpuDriver cpuDriverOf(std::string_view driver) {
    if (driver == "coretemp") {
        return CpuDriver::Intel;
    }
    return driver == "k10temp" || driver == "zenpower" ? CpuDriver::Amd : CpuDriver::None;
}

// How well a temperature of a chip of @p driver stands for the CPU package: 0 not at
// all, higher is better.
int packageRank(CpuDriver driver, const Sensor& sensor) {
    // Fans and sensors of drivers that are not CPU drivers rank 0, leaving them to the
    // hottest-value rule in headline.
    if (sensor.kind != SensorKind::Temperature || driver == CpuDriver::None) {
        return 0;
    }
    if (driver == CpuDriver::Intel) {
        if (sensor.label == "Package id 0") {
            return 3;
        }
        // A coretemp label such as "Package id 1" ranks 2, below "Package id 0"; core labels such
        // as "Core 0" rank 0.
        return startsWith(sensor.label, "Package id") ? 2 : 0;
    }
    // Tctl carries an offset on some Ryzen parts for the fan control; Tdie does not.
    if (sensor.label == "Tdie") {
        return 3;
    }
    return sensor.label == "Tctl" ? 2 : 0;
}

} // namespace

std::optional<double> celsius(std::string_view millidegrees) {
    const std::optional<std::int64_t> value = wholeNumber(millidegrees);
    if (!value) {
        return std::nullopt;
    }
    // The limits are inclusive: 45000 gives 45.0 and -40000 passes, while -128000 (-128 °C) is
    // refused.
    const double degrees = static_cast<double>(*value) / 1000.0;
    if (degrees < kLowestCelsius || degrees > kHighestCelsius) {
        return std::nullopt;
    }
    return degrees;
}

std::optional<double> rpm(std::string_view text) {
    const std::optional<std::int64_t> value = wholeNumber(text);
    // 30000 itself is accepted; 30001 or -1 is refused.
    if (!value || *value < 0 || static_cast<double>(*value) > kHighestRpm) {
        return std::nullopt;
    }
    return static_cast<double>(*value);
}

std::string firstLine(std::string_view text) {
    // Without a newline, find gives npos and substr keeps the whole text.
    return std::string(trimmed(text.substr(0, text.find('\n'))));
}

std::optional<InputName> inputName(std::string_view fileName) {
    constexpr std::string_view kSuffix = "_input";
    SensorKind kind{};
    std::string_view rest;
    if (startsWith(fileName, "temp")) {
        kind = SensorKind::Temperature;
        rest = fileName.substr(4);
    } else if (startsWith(fileName, "fan")) {
        kind = SensorKind::Fan;
        rest = fileName.substr(3);
    } else {
        return std::nullopt;
    }
    // The rest must be longer than "_input", so at least one character precedes it: "temp_input"
    // and "temp1_crit" are refused.
    if (rest.size() <= kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    const std::string_view digits = rest.substr(0, rest.size() - kSuffix.size());
    unsigned index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The digits must fill all that precedes the suffix: "temp3_input" gives {Temperature, 3},
    // "temp3a_input" gives nothing.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return InputName{kind, index};
}

std::string keyPart(std::string_view label) {
    std::string key;
    bool gap = false;
    for (const char c : label) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (!digit && !lower && !upper) {
            gap = true;
            continue;
        }
        // An underscore is added only between kept characters, so leading and trailing punctuation
        // vanish: " Core 0:" gives "core_0".
        if (gap && !key.empty()) {
            key += '_';
        }
        gap = false;
        key += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

std::string chipTitle(std::string_view driver) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTitles{{
        {"coretemp", "CPU"},
        {"k10temp", "CPU"},
        {"zenpower", "CPU"},
        {"nvme", "NVMe drive"},
        {"amdgpu", "AMD GPU"},
        {"acpitz", "ACPI"},
        {"thinkpad", "ThinkPad"},
        {"dell_smm", "Dell"},
    }};
    for (const auto& [name, title] : kTitles) {
        if (driver == name) {
            return std::string(title);
        }
    }
    return std::string(driver);
}

std::string chipTitle(const SensorChip& chip) {
    std::string title = chipTitle(chip.driver);
    // The number rescan appended to the key follows the title: driver "nvme" with key "nvme2"
    // gives "NVMe drive 2"; a key equal to the driver adds nothing.
    if (chip.key.size() > chip.driver.size() &&
        chip.key.compare(0, chip.driver.size(), chip.driver) == 0) {
        title += ' ' + chip.key.substr(chip.driver.size());
    }
    return title;
}

std::string sensorTitle(const Sensor& sensor) {
    if (!sensor.label.empty()) {
        return sensor.label;
    }
    const bool fan = sensor.kind == SensorKind::Fan;
    // Skips "fan" or "temp" at the start of the attribute, so "temp3" becomes "Temperature 3" and
    // "fan2" becomes "Fan 2".
    const std::string_view digits = std::string_view(sensor.attribute).substr(fan ? 3 : 4);
    return (fan ? "Fan " : "Temperature ") + std::string(digits);
}

std::optional<SensorPlace> headline(const std::vector<SensorChip>& chips) {
    std::optional<SensorPlace> best;
    int bestRank = 0;
    // hottest only matters once best is set, since the first temperature is always taken.
    double hottest = 0.0;
    for (std::size_t c = 0; c < chips.size(); ++c) {
        const CpuDriver driver = cpuDriverOf(chips[c].driver);
        for (std::size_t s = 0; s < chips[c].sensors.size(); ++s) {
            const Sensor& sensor = chips[c].sensors[s];
            if (sensor.kind != SensorKind::Temperature) {
                continue;
            }
            // A sensor replaces the choice when none is made yet, when it ranks strictly higher,
            // or when both rank 0 and it is strictly hotter; once a package figure is chosen, no
            // rank-0 sensor can displace it, so coretemp's "Package id 0" at 50 °C stays ahead of
            // an nvme at 60 °C.
            const int rank = packageRank(driver, sensor);
            // The first of the best rank; among the rest, the first of the hottest.
            if (!best || rank > bestRank ||
                (rank == 0 && bestRank == 0 && sensor.value > hottest)) {
                best = SensorPlace{c, s};
                bestRank = rank;
                hottest = sensor.value;
            }
        }
    }
    return best;
}

} // namespace velto::HwmonRules
