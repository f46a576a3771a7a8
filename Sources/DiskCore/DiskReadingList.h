#pragma once

#include "DiskCore/DiskSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The disk gauge's readings: the fullest file system's share first, then every other
/// one's, keyed "disk.<mount point>.used" ("disk./home.used") as a ratio with maximum 1
/// and labelled with the mount point; then the total read and write rates, "disk.read"
/// and "disk.write", and each whole disk's, "disk.<disk>.read" and "disk.<disk>.write",
/// in bytes per second.
namespace DiskReadingList {

void write(ReadingListWriter& out, const DiskSnapshot& snapshot);

} // namespace DiskReadingList
} // namespace velto
