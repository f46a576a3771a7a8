/*
 * Derives the used size and its share from a snapshot's page classes.
 */
#include "RAMCore/RAMSnapshot.h"

#include "RAMCore/Saturating.h"

#include <algorithm>

namespace velto {

std::uint64_t RAMSnapshot::usedBytes() const {
    // Sums stop at the largest value instead of wrapping; wired 3, active 2 and compressed 1 GiB
    // with a 4 GiB total give 4 GiB.
    return std::min(Saturating::add(Saturating::add(wiredBytes, activeBytes), compressedBytes),
                    totalBytes);
}

double RAMSnapshot::usedFraction() const {
    if (totalBytes == 0) {
        return 0.0;
    }
    return static_cast<double>(usedBytes()) / static_cast<double>(totalBytes);
}

} // namespace velto
