#pragma once

#include "GPUCore/GPUSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The GPU gauge's readings, all ratios: "gpu.utilization" ("GPU"), the figure the
/// status item shows and NaN while no accelerator reports one, then
/// "gpu.<n>.utilization" per reporting accelerator in the snapshot's order, labelled
/// with its name, each followed by "gpu.<n>.memory" ("<name> memory", bytes, up to the
/// total where known) where its driver tells its video memory.
namespace GPUReadingList {

void write(ReadingListWriter& out, const GPUSnapshot& snapshot);

} // namespace GPUReadingList
} // namespace velto
