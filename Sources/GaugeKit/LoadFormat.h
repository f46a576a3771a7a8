#pragma once

#include <QColor>
#include <QString>

namespace velto {

/// How loaded a fraction reads: the colour band of the gauges' texts and bars.
enum class LoadLevel {
    Normal,   ///< below 0.75: the primary text colour
    Elevated, ///< from 0.75: orange
    Critical, ///< from 0.9: red
};

/// The colour bands and texts every gauge shares, from fractions in [0, 1].
/// Percentages round like printf's "%.0f": to nearest, halfway cases to even.
namespace LoadFormat {

LoadLevel loadLevel(double fraction);
/// The colour of @p level: @p primary for Normal, the system orange and red otherwise.
QColor loadColor(LoadLevel level, const QColor& primary);
/// "%3.0f%%" of fraction × 100: "  0%", " 42%", "100%".
QString percent(double fraction);
/// What a detail view shows before the first snapshot.
QString waitingText();

} // namespace LoadFormat
} // namespace velto
