#pragma once

#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/VeltoPluginKitExport.h>

/// How a reading's value reads to people, by its unit, wherever the host shows one
/// (popover charts, tray icons and their labels): "42%", "7.75 GiB", "1.5 KB/s",
/// "47 °C", "1200 RPM", "12.5 W", "3 min", "12". A value that is not a number reads "—".
namespace velto::ReadingFormat {

VELTOPLUGINKIT_EXPORT QString text(double value, ReadingUnit unit);

inline QString text(const Reading& reading) {
    return text(reading.value, reading.unit);
}

} // namespace velto::ReadingFormat
