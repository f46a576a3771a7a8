/*
 * Writes a snapshot into the reading list. The total download and upload rates come first. Then
 * each interface, in the map's name order, adds a download reading and an upload reading keyed by
 * its name.
 */
#include "NetworkCore/NetworkReadingList.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::NetworkReadingList {

void write(ReadingListWriter& out, const NetworkSnapshot& snapshot) {
    out.add("network.rx", QStringLiteral("Download"), snapshot.rxBytesPerSec,
            ReadingUnit::BytesPerSecond);
    out.add("network.tx", QStringLiteral("Upload"), snapshot.txBytesPerSec,
            ReadingUnit::BytesPerSecond);
    // The labels go to the writer as callables rather than as finished text.
    for (const auto& [name, rate] : snapshot.perInterface) {
        const auto label = [&name](const char* direction) {
            return QString::fromStdString(name) + QLatin1String(direction);
        };
        out.add(
            ReadingKey::named("network.rx.", QUtf8StringView(name)),
            [&] { return label(" download"); }, rate.rx, ReadingUnit::BytesPerSecond);
        out.add(
            ReadingKey::named("network.tx.", QUtf8StringView(name)),
            [&] { return label(" upload"); }, rate.tx, ReadingUnit::BytesPerSecond);
    }
}

} // namespace velto::NetworkReadingList
