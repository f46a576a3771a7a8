/*
 * Turns two diskstats samples into per-disk byte rates. rates() pairs each current disk with its
 * earlier counters, sectorDelta() measures each counter's advance and allows for a 32-bit wrap,
 * and total() sums the results.
 */
#include "DiskCore/DiskCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::DiskCalculator {

std::uint64_t sectorDelta(std::uint64_t previous, std::uint64_t current) {
    if (current >= previous) {
        return current - previous;
    }
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    // A previous value above 32 bits means the counter is 64 bits wide, so a fall cannot be a
    // wrap.
    if (previous > kMax32) {
        return 0;
    }
    // Unsigned 32-bit subtraction spans the wrap: previous 4294967290 and current 10 give 16.
    const std::uint32_t acrossWrap =
        static_cast<std::uint32_t>(current) - static_cast<std::uint32_t>(previous);
    // A fall from 100 to 50 gives 4294967246, which is at least 2^31, so it counts as a new device
    // and gives 0.
    return acrossWrap < (std::uint32_t{1} << 31) ? acrossWrap : 0;
}

std::vector<DiskRate> rates(const std::vector<DiskCounters>& previous,
                            const std::vector<DiskCounters>& current, double seconds) {
    // With an invalid interval the rates keep their default values.
    const bool validInterval = std::isfinite(seconds) && seconds > 0.0;
    std::vector<DiskRate> result;
    result.reserve(current.size());
    for (const DiskCounters& disk : current) {
        DiskRate rate{.name = disk.name};
        // The device numbers must match as well as the name, so a new device reusing a name gets
        // no earlier counters.
        const auto before = std::find_if(previous.begin(), previous.end(), [&](const auto& old) {
            return old.name == disk.name && old.major == disk.major && old.minor == disk.minor;
        });
        if (validInterval && before != previous.end()) {
            const auto perSecond = [&](std::uint64_t from, std::uint64_t to) {
                // Example: 2048 sectors over 2 s give 2048 × 512 / 2 = 524288 bytes per second.
                return static_cast<double>(sectorDelta(from, to)) *
                       static_cast<double>(kSectorBytes) / seconds;
            };
            rate.readBytesPerSecond = perSecond(before->sectorsRead, disk.sectorsRead);
            rate.writtenBytesPerSecond = perSecond(before->sectorsWritten, disk.sectorsWritten);
        }
        result.push_back(std::move(rate));
    }
    return result;
}

DiskRate total(const std::vector<DiskRate>& rates) {
    DiskRate sum{.name = "total"};
    for (const DiskRate& rate : rates) {
        sum.readBytesPerSecond += rate.readBytesPerSecond;
        sum.writtenBytesPerSecond += rate.writtenBytesPerSecond;
    }
    return sum;
}

} // namespace velto::DiskCalculator
