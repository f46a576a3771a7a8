/*
 * Writes one reading per sensor in a snapshot, with the headline written first. Every other sensor
 * follows in chip order, then sensor order, so the headline is never written twice.
 */
#include "SensorsCore/SensorsReadingList.h"

#include "SensorsCore/HwmonRules.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::SensorsReadingList {
namespace {

void add(ReadingListWriter& out, const SensorChip& chip, const Sensor& sensor) {
    // "coretemp.package_id_0": the chip's and the sensor's key parts, both ASCII.
    const std::string name = chip.key + '.' + sensor.key;
    const bool fan = sensor.kind == SensorKind::Fan;
    // Fans are given RPM and no maximum; temperatures are given °C and their critical value.
    out.add(
        ReadingKey::named("sensors.", QLatin1StringView(name.data(), qsizetype(name.size()))),
        [&] { return QString::fromStdString(HwmonRules::sensorTitle(sensor)); }, sensor.value,
        fan ? ReadingUnit::RevolutionsPerMinute : ReadingUnit::DegreesCelsius,
        fan ? ReadingListWriter::kNoMaximum : sensor.critical);
}

} // namespace

void write(ReadingListWriter& out, const SensorsSnapshot& snapshot) {
    if (snapshot.headline) {
        const SensorChip& chip = snapshot.chips[snapshot.headline->chip];
        add(out, chip, chip.sensors[snapshot.headline->sensor]);
    }
    for (std::size_t c = 0; c < snapshot.chips.size(); ++c) {
        const SensorChip& chip = snapshot.chips[c];
        for (std::size_t s = 0; s < chip.sensors.size(); ++s) {
            // An empty optional never equals a SensorPlace, so without a headline every sensor is
            // written. With a headline of {0, 2}, only chip 0's third sensor is skipped here.
            if (snapshot.headline != SensorPlace{c, s}) {
                add(out, chip, chip.sensors[s]);
            }
        }
    }
}

} // namespace velto::SensorsReadingList
