#pragma once

#include "RemoteCore/RemoteSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The remote gauge's readings: first "remote.up", the hosts up as a count whose maximum
/// is the hosts listed, and "remote.cpu", the busiest host's CPU share; both NaN while no
/// answer is in. Then for each host, by its instance ("remote.build:9100.cpu"): ".up"
/// (1 or 0), ".cpu" and ".memory" (ratios), ".rx" and ".tx" (bytes per second).
namespace RemoteReadingList {

void write(ReadingListWriter& out, const RemoteSnapshot& snapshot);

} // namespace RemoteReadingList
} // namespace velto
