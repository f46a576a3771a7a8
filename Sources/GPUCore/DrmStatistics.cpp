/*
 * Turns the short texts of the sysfs DRM folder into values: card numbers from entry names, a busy
 * percentage into a statistics dictionary, and byte counts. It also picks a card's load from
 * per-device entries. Every parse goes through wholeNumber, which accepts a text only when it is
 * one number from its first character to its last, so trimmed strips white space first.
 */
#include "GPUCore/DrmStatistics.h"

#include "GPUCore/GPUCalculator.h"

#include <charconv>

namespace velto::DrmStatistics {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

template <typename T> std::optional<T> wholeNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // An empty text is refused outright, and stop != end refuses trailing characters: "12" gives
    // 12, while "12-DP-1" stops at the dash and gives nothing.
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot miss here, since a non-blank was already found; for " 42\n" first is
    // 1 and the last non-blank is 2, giving "42".
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

} // namespace

std::optional<unsigned> cardNumber(std::string_view entryName) {
    constexpr std::string_view kPrefix = "card";
    if (!entryName.starts_with(kPrefix)) {
        return std::nullopt;
    }
    return wholeNumber<unsigned>(entryName.substr(kPrefix.size()));
}

QVariantMap fromBusyPercent(std::string_view text) {
    const std::optional<long long> percent = wholeNumber<long long>(trimmed(text));
    if (!percent) {
        return {};
    }
    // Any integer is kept as it stands, negative or above 100; GPUCalculator::utilization clamps
    // it later.
    return {{GPUCalculator::utilizationKey(), QVariant::fromValue(*percent)}};
}

std::optional<std::uint64_t> count(std::string_view text) {
    return wholeNumber<std::uint64_t>(trimmed(text));
}

bool printsEngineUsage(std::string_view driver) {
    return driver == "i915" || driver == "xe" || driver == "amdgpu";
}

double cardLoad(const std::vector<DrmEngineLoad::DeviceLoad>& loads, std::string_view pciAddress,
                std::string_view driver) {
    // A card without a PCI slot is matched by its driver name instead; when both are empty,
    // nothing matches and the result is 0.
    const std::string_view device = pciAddress.empty() ? driver : pciAddress;
    for (const DrmEngineLoad::DeviceLoad& load : loads) {
        if (!device.empty() && load.device == device) {
            return load.busy;
        }
    }
    return 0.0;
}

} // namespace velto::DrmStatistics
