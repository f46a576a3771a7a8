#pragma once

#include <QString>
#include <cstddef>

namespace velto {

/// The CPU views' own texts, from fractions in [0, 1]; the percentages, load colours
/// and the waiting text are the shared LoadFormat ones. Percentages round like printf's
/// "%.0f": to nearest, halfway cases to even.
namespace CPUGaugeFormat {

/// "Total  %.0f%%" of fraction × 100, two spaces after the word.
QString total(double fraction);
/// "Core 1" for index 0.
QString coreLabel(std::size_t index);

} // namespace CPUGaugeFormat
} // namespace velto
