#pragma once

#include "GaugeKit/LoadFormat.h"

#include <QString>
#include <cstddef>

namespace velto {

/// The texts and colour bands of the CPU views, from fractions in [0, 1].
/// Percentages round like printf's "%.0f": to nearest, halfway cases to even.
namespace CPUGaugeFormat {

using LoadFormat::loadColor;
using LoadFormat::loadLevel;
using LoadFormat::percent;
using LoadFormat::waitingText;
/// "Total  %.0f%%" of fraction × 100, two spaces after the word.
QString total(double fraction);
/// "Core 1" for index 0.
QString coreLabel(std::size_t index);

} // namespace CPUGaugeFormat
} // namespace velto
