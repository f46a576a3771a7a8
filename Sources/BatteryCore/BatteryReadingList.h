#pragma once

#include "BatteryCore/BatterySnapshot.h"

namespace velto {

class ReadingListWriter;

/// The battery gauge's readings. The headline is the charge the status item shows: the
/// battery's own, "battery.BAT0.charge", on a computer with one; all batteries as one,
/// "battery.charge", on one with more, followed by each battery's. Each part gives its
/// charge (ratio), timeToEmpty and timeToFull (seconds, NaN unless discharging or
/// charging), power (watts, NaN where unknown); each battery also its health (ratio).
/// Without a battery there are no readings.
namespace BatteryReadingList {

void write(ReadingListWriter& out, const BatterySnapshot& snapshot);

} // namespace BatteryReadingList
} // namespace velto
