/*
 * Writes the total first and then one reading per core, all as ratios; each core's label is passed
 * as a callable that captures its index.
 */
#include "CPUCore/CPUReadingList.h"

#include "CPUCore/CPUGaugeFormat.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::CPUReadingList {

void write(ReadingListWriter& out, const CPUSnapshot& snapshot) {
    out.add("cpu.total", QStringLiteral("CPU"), snapshot.totalUsage, ReadingUnit::Ratio, 1.0);
    for (std::size_t i = 0; i < snapshot.perCoreUsage.size(); ++i) {
        out.add(
            ReadingKey::indexed("cpu.core.", i), [i] { return CPUGaugeFormat::coreLabel(i); },
            snapshot.perCoreUsage[i], ReadingUnit::Ratio, 1.0);
    }
}

} // namespace velto::CPUReadingList
