#pragma once

#include "Alerts/AlertLevel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>
#include <limits>

namespace velto {

/// One reading as velto offers it to scripts: on the session bus and as JSON.
struct ServedReading {
    QString key;
    QString label;
    /// NaN while the gauge cannot read it.
    double value = std::numeric_limits<double>::quiet_NaN();
    /// One of unitName()'s words.
    QString unit;
    /// One of levelName()'s words.
    QString level;

    bool operator==(const ServedReading&) const = default;
};

using ServedReadingList = QList<ServedReading>;

/**
 * How readings become plain data for scripts, and how often a change is told. Pure.
 *
 * A unit is one of "ratio", "bytes", "bytes_per_second", "celsius", "rpm", "watts",
 * "seconds", "count"; a level one of "normal", "warning", "critical".
 */
namespace ServedReadings {

QString unitName(ReadingUnit unit);
QString levelName(AlertLevel level);

/// @p reading with @p level, as served.
ServedReading serve(const Reading& reading, AlertLevel level);

/// One object per reading: key, label, value (null where it is not a finite number),
/// unit, level.
QJsonArray toJson(const ServedReadingList& readings);
/// toJson() on one line, ended by a newline.
QByteArray jsonLine(const ServedReadingList& readings);

/// The shortest gap between two change signals, in seconds, whatever the refresh
/// interval says: a tiny or broken interval must not flood the bus.
inline constexpr double kMinimumGap = 0.1;
/// The longest gap: an interval beyond it (or infinite) still lets a change out hourly.
inline constexpr double kMaximumGap = 3600;

/**
 * Seconds to wait, from @p now, before the next change signal may go out, when the last
 * one went out at @p lastSent (NaN: none yet) and signals are at least @p interval apart
 * (clamped to kMinimumGap..kMaximumGap; not a number counts as kMinimumGap). 0 means at once.
 */
double delayBeforeSignal(double now, double lastSent, double interval);

} // namespace ServedReadings
} // namespace velto
