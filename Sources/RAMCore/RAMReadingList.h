#pragma once

#include "RAMCore/RAMSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The RAM gauge's readings, all in bytes out of the machine's memory: "ram.used"
/// ("Memory"), whose share of the total is what the status item shows, then the
/// breakdown the popover lists, "ram.wired", "ram.active", "ram.inactive",
/// "ram.compressed" and "ram.free". With no total known there is no scale: the
/// maximum is NaN.
namespace RAMReadingList {

void write(ReadingListWriter& out, const RAMSnapshot& snapshot);

} // namespace RAMReadingList
} // namespace velto
