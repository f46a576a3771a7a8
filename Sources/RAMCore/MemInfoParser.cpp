/*
 * Parses /proc/meminfo text into a MemInfo and derives page counts for each memory class. parse
 * reads line by line until all eight known keys have a value. It takes a value only in the
 * "<digits> kB" form and only from the first valid line for a key. It fails unless MemTotal,
 * MemFree and MemAvailable were all found. pageCounts splits used memory into compressed, wired
 * and active, and converts KiB to pages with saturating arithmetic.
 */
#include "RAMCore/MemInfoParser.h"

#include "RAMCore/Saturating.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

namespace velto::MemInfoParser {
namespace {

struct Field {
    std::string_view key;
    std::uint64_t MemInfo::*value;
    bool required;
};

constexpr std::array<Field, 8> kFields{{
    {"MemTotal", &MemInfo::memTotal, true},
    {"MemFree", &MemInfo::memFree, true},
    {"MemAvailable", &MemInfo::memAvailable, true},
    {"Unevictable", &MemInfo::unevictable, false},
    {"Zswap", &MemInfo::zswap, false},
    {"SUnreclaim", &MemInfo::sUnreclaim, false},
    {"KernelStack", &MemInfo::kernelStack, false},
    {"PageTables", &MemInfo::pageTables, false},
}};

// One bit per entry of kFields in order; eight fields give 0xFF.
constexpr unsigned kAllFields = (1u << kFields.size()) - 1;
// The three required fields sit first, so the mask is 0b111.
constexpr unsigned kRequiredFields = [] {
    unsigned mask = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].required) {
            mask |= 1u << i;
        }
    }
    return mask;
}();

constexpr std::uint64_t kKiB = 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits off the next line, without its newline.
std::string_view nextLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a newline empties rest, which ends the loop in parse.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

// "<digits> kB" with blanks around; anything else, a count without the unit included,
// is not a size this parser knows how to read.
std::optional<std::uint64_t> kibibytes(std::string_view text) {
    text = trimmed(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A leading sign, no digits, or a value beyond uint64 gives nullopt.
    if (error != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    // Example: " 16384 kB" gives 16384. "16384kB" fails because the unit must follow a blank, and
    // "16384" alone fails for lacking the unit.
    if (unit.empty() || !isBlank(unit.front()) || trimmed(unit) != "kB") {
        return std::nullopt;
    }
    return value;
}

std::uint64_t pages(std::uint64_t kib, std::uint64_t pageSize) {
    // Division rounds down. Example: 10 KiB with 4096-byte pages is 10240 / 4096, which is 2
    // pages.
    return Saturating::multiply(kib, kKiB) / pageSize;
}

} // namespace

std::optional<MemInfo> parse(std::string_view text) {
    MemInfo info;
    unsigned found = 0;
    std::string_view rest = text;
    // Scanning stops as soon as every field has been found.
    while (!rest.empty() && found != kAllFields) {
        const std::string_view line = nextLine(rest);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const unsigned bit = 1u << i;
            // A key already filled is passed over. A malformed line leaves its bit clear, so a
            // later line with the same key can still fill it.
            if (key != kFields[i].key || (found & bit) != 0) {
                continue;
            }
            if (const std::optional<std::uint64_t> value = kibibytes(line.substr(colon + 1))) {
                info.*kFields[i].value = *value;
                found |= bit;
            }
            // Keys in kFields are distinct, so no other entry can match this line.
            break;
        }
    }
    // Optional fields that were never found stay 0.
    if ((found & kRequiredFields) != kRequiredFields) {
        return std::nullopt;
    }
    return info;
}

RAMPageCounts pageCounts(const MemInfo& info, std::uint64_t pageSize) {
    if (pageSize == 0) {
        // A page size of 0 gives all-zero counts rather than a division by zero.
        return {};
    }
    const std::uint64_t used = Saturating::subtract(info.memTotal, info.memAvailable);
    // Capping compressed at used, and wired at what is left after it, keeps the unsigned
    // subtractions below from wrapping.
    const std::uint64_t compressed = std::min(info.zswap, used);
    // Summed before the division, so the four parts lose at most one page together.
    const std::uint64_t wired =
        std::min(Saturating::add(Saturating::add(info.unevictable, info.sUnreclaim),
                                 Saturating::add(info.kernelStack, info.pageTables)),
                 used - compressed);
    // Rounding the parts down never makes them more than the rounded whole, so the
    // classes in use add up to exactly the used pages.
    const std::uint64_t usedPages = pages(used, pageSize);
    const std::uint64_t compressedPages = pages(compressed, pageSize);
    const std::uint64_t wiredPages = pages(wired, pageSize);
    // Example: used 10 KiB, compressed 3 KiB and wired 3 KiB with 4 KiB pages give 2 used pages, 0
    // compressed and 0 wired, so active is 2.
    return RAMPageCounts{
        .free = pages(info.memFree, pageSize),
        .active = usedPages - compressedPages - wiredPages,
        .inactive = pages(Saturating::subtract(info.memAvailable, info.memFree), pageSize),
        .wired = wiredPages,
        .compressed = compressedPages,
    };
}

std::uint64_t totalBytes(const MemInfo& info) {
    // Saturates rather than wrapping on an extreme MemTotal.
    return Saturating::multiply(info.memTotal, kKiB);
}

} // namespace velto::MemInfoParser
