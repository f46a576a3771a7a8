#pragma once

#include "CPUCore/CPUSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The CPU gauge's readings: "cpu.total" ("CPU"), what the status item shows, then
/// "cpu.core.<i>" ("Core <i + 1>") per processor in the snapshot's order; all ratios.
namespace CPUReadingList {

void write(ReadingListWriter& out, const CPUSnapshot& snapshot);

} // namespace CPUReadingList
} // namespace velto
