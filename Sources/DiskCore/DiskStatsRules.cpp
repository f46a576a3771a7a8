/*
 * Splits /proc/diskstats into lines and parses each into device numbers, name and cumulative
 * sectors read and written. A line that fails is dropped on its own. Only names shaped like whole
 * disks are kept: a known prefix is stripped and the rest must be all digits, all lowercase
 * letters, or NVMe's digits-n-digits.
 */
#include "DiskCore/DiskStatsRules.h"

#include "DiskCore/TextFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <optional>

namespace velto::DiskStatsRules {
namespace {

std::string_view nextField(std::string_view& rest) {
    return TextFields::nextField(rest, " \t\r");
}

template <typename Number> bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The field must be non-empty and fully consumed, so "12x" or a leading sign fails.
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Whether @p text is one or more characters that all pass @p test.
template <typename Test> bool allOf(std::string_view text, Test test) {
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

// Removes @p prefix from @p name; false when @p name does not start with it.
bool strip(std::string_view& name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    name.remove_prefix(prefix.size());
    return true;
}

// "<digits>" then @p letter then "<digits>", and nothing else.
bool isNumberLetterNumber(std::string_view text, char letter) {
    // find takes the first letter, so any further letter in the tail fails the digit test.
    const std::size_t at = text.find(letter);
    return at != std::string_view::npos && allOf(text.substr(0, at), isDigit) &&
           allOf(text.substr(at + 1), isDigit);
}

std::optional<DiskCounters> parseLine(std::string_view line) {
    // major minor name, then reads, reads merged, sectors read, ms reading, writes,
    // writes merged, sectors written, ...
    constexpr std::size_t kFieldsNeeded = 7;
    std::string_view rest = line;
    DiskCounters disk;
    if (!parseNumber(nextField(rest), disk.major) || !parseNumber(nextField(rest), disk.minor)) {
        return std::nullopt;
    }
    const std::string_view name = nextField(rest);
    if (name.empty()) {
        return std::nullopt;
    }
    disk.name = std::string(name);
    // These are the seven fields after the name: sectors read is index 2 and sectors written is
    // index 6. Fields after these seven are ignored.
    std::array<std::uint64_t, kFieldsNeeded> fields{};
    for (std::uint64_t& field : fields) {
        if (!parseNumber(nextField(rest), field)) {
            return std::nullopt;
        }
    }
    disk.sectorsRead = fields[2];
    disk.sectorsWritten = fields[6];
    return disk;
}

} // namespace

std::vector<DiskCounters> parse(std::string_view text) {
    return TextFields::parseLines(text, parseLine);
}

bool isWholeDisk(std::string_view name) {
    std::string_view rest = name;
    // "nvme0n1" leaves "0n1" and passes. "nvme0n1p1" fails on its tail "1p1", and "nvme0c0n1"
    // fails on its head "0c0".
    if (strip(rest, "nvme")) {
        return isNumberLetterNumber(rest, 'n');
    }
    // "mmcblk0" leaves "0" and passes; "mmcblk0p1" and "mmcblk0boot0" fail on their letters.
    if (strip(rest, "mmcblk") || strip(rest, "sr")) {
        return allOf(rest, isDigit);
    }
    // "sda" leaves "a" and passes; "sda1" fails on its digit.
    if (strip(rest, "sd") || strip(rest, "hd") || strip(rest, "vd") || strip(rest, "xvd")) {
        return allOf(rest, isLower);
    }
    return false;
}

std::vector<DiskCounters> wholeDisks(const std::vector<DiskCounters>& devices) {
    std::vector<DiskCounters> disks;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(disks),
                 [](const DiskCounters& device) { return isWholeDisk(device.name); });
    return disks;
}

} // namespace velto::DiskStatsRules
