#pragma once

#include "NetworkCore/NetworkSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The network gauge's readings, all in bytes per second and without a scale:
/// "network.rx" ("Download") and "network.tx" ("Upload"), the two rows of the status
/// item, then per interface in the popover's order "network.rx.<name>" ("<name>
/// download") and "network.tx.<name>" ("<name> upload").
namespace NetworkReadingList {

void write(ReadingListWriter& out, const NetworkSnapshot& snapshot);

} // namespace NetworkReadingList
} // namespace velto
