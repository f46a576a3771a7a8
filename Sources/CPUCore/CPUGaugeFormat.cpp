/*
 * Builds the CPU views' label texts: total(0.37) gives "Total  37%", and coreLabel numbers cores
 * from 1.
 */
#include "CPUCore/CPUGaugeFormat.h"

#include <VeltoPluginKit/FixedText.h>

namespace velto::CPUGaugeFormat {

QString total(double fraction) {
    return QLatin1String("Total  ") + FixedText::text(fraction * 100.0, 0) + QLatin1Char('%');
}

QString coreLabel(std::size_t index) {
    return QLatin1String("Core ") + QString::number(static_cast<qulonglong>(index) + 1);
}

} // namespace velto::CPUGaugeFormat
