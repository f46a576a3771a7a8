/*
 * Writes one snapshot as the GPU gauge's reading list: the overall figure first, then each
 * accelerator's utilization and, where known, its memory.
 */
#include "GPUCore/GPUReadingList.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::GPUReadingList {

void write(ReadingListWriter& out, const GPUSnapshot& snapshot) {
    // With no accelerator reporting, the overall figure falls back to kNoMaximum; every ratio's
    // maximum is 1.0.
    out.add("gpu.utilization", QStringLiteral("GPU"),
            snapshot.utilization.value_or(ReadingListWriter::kNoMaximum), ReadingUnit::Ratio, 1.0);
    for (std::size_t n = 0; n < snapshot.accelerators.size(); ++n) {
        const GPUAccelerator& accelerator = snapshot.accelerators[n];
        // Keys carry the index in snapshot order, so the second accelerator writes
        // gpu.1.utilization and gpu.1.memory.
        out.add(ReadingKey::indexed("gpu.", n, ".utilization"), accelerator.name,
                accelerator.utilization, ReadingUnit::Ratio, 1.0);
        // Without a used figure there is no memory reading, even when the total is known.
        if (accelerator.memoryUsedBytes) {
            out.add(ReadingKey::indexed("gpu.", n, ".memory"),
                    accelerator.name + QLatin1String(" memory"),
                    static_cast<double>(*accelerator.memoryUsedBytes), ReadingUnit::Bytes,
                    accelerator.memoryTotalBytes
                        ? static_cast<double>(*accelerator.memoryTotalBytes)
                        : ReadingListWriter::kNoMaximum);
        }
    }
}

} // namespace velto::GPUReadingList
