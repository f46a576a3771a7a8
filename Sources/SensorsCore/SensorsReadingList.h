#pragma once

#include "SensorsCore/SensorsSnapshot.h"

namespace velto {

class ReadingListWriter;

/// The sensors gauge's readings: the headline temperature first, then every other
/// sensor of the snapshot in its order, keyed "sensors.<chip>.<sensor>" ("sensors.
/// coretemp.package_id_0", "sensors.thinkpad.fan1"). Temperatures in °C with the
/// sensor's critical value as maximum (NaN where the driver names none), fans in RPM
/// without a maximum. A sensor that did not read well in this tick has no reading.
namespace SensorsReadingList {

void write(ReadingListWriter& out, const SensorsSnapshot& snapshot);

} // namespace SensorsReadingList
} // namespace velto
