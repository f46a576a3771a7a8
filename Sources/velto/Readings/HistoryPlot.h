#pragma once

#include "Readings/HistoryRing.h"
#include "Readings/HistoryWindow.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>
#include <vector>

/// Where a chart of one reading's recent past puts its line, and what it states beside it.
namespace velto::HistoryPlot {

/// The span a popover's chart shows: the last ten minutes.
inline constexpr double kWindow = 600.0;

/// The value at the top of the scale (the bottom is 0): the reading's own @p maximum
/// where it has one, 1 for a ratio, else the largest value in the window; 1 when none of
/// these is a positive number.
double scaleTop(ReadingUnit unit, double maximum, double windowMaximum);

/// One unbroken stretch of the line, left to right.
using Run = std::vector<QPointF>;

/**
 * The line of @p ring's samples within @p window seconds before @p now, drawn in
 * @p area: time runs from the left edge (now − window) to the right edge (now), value
 * from 0 at the bottom to @p top at the top, held inside the area. A gap (NaN) ends a
 * run; a run may hold a single point.
 */
std::vector<Run> runs(const HistoryRing& ring, double now, double window, double top,
                      const QRectF& area);

/// The figures a chart states beside its line, as people read them.
struct Texts {
    QString current;
    QString minimum;
    QString maximum;

    friend bool operator==(const Texts&, const Texts&) = default;
};

Texts texts(const HistoryWindow::Summary& summary, ReadingUnit unit);

} // namespace velto::HistoryPlot
