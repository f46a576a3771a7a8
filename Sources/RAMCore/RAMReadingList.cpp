/*
 * Writes one reading per row, each in bytes and each scaled against the same total.
 */
#include "RAMCore/RAMReadingList.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::RAMReadingList {

void write(ReadingListWriter& out, const RAMSnapshot& snapshot) {
    // A total of 0 gives no maximum rather than a scale of zero.
    const double total = snapshot.totalBytes > 0 ? static_cast<double>(snapshot.totalBytes)
                                                 : ReadingListWriter::kNoMaximum;
    // usedBytes() is capped at the total by RAMSnapshot; the other rows are the class sizes as
    // stored, with no cap applied here.
    const struct {
        const char* key;
        QString label;
        std::uint64_t bytes;
    } rows[] = {
        {"ram.used", QStringLiteral("Memory"), snapshot.usedBytes()},
        {"ram.wired", QStringLiteral("Wired"), snapshot.wiredBytes},
        {"ram.active", QStringLiteral("Active"), snapshot.activeBytes},
        {"ram.inactive", QStringLiteral("Inactive"), snapshot.inactiveBytes},
        {"ram.compressed", QStringLiteral("Compressed"), snapshot.compressedBytes},
        {"ram.free", QStringLiteral("Free"), snapshot.freeBytes},
    };
    for (const auto& row : rows) {
        out.add(row.key, row.label, static_cast<double>(row.bytes), ReadingUnit::Bytes, total);
    }
}

} // namespace velto::RAMReadingList
