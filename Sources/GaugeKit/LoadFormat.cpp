/*
 * Holds the load thresholds, their colours and the texts that all gauges share.
 */
#include "GaugeKit/LoadFormat.h"

#include <VeltoPluginKit/FixedText.h>

namespace velto::LoadFormat {

LoadLevel loadLevel(double fraction) {
    // Checked from the top down, so 0.9 is Critical and 0.8999 Elevated; NaN fails both tests and
    // reads Normal.
    if (fraction >= 0.9) {
        return LoadLevel::Critical;
    }
    if (fraction >= 0.75) {
        return LoadLevel::Elevated;
    }
    return LoadLevel::Normal;
}

QColor loadColor(LoadLevel level, const QColor& primary) {
    switch (level) {
    case LoadLevel::Critical:
        return QColor(255, 59, 48);
    case LoadLevel::Elevated:
        return QColor(255, 149, 0);
    case LoadLevel::Normal:
        break;
    }
    return primary;
}

QString percent(double fraction) {
    // For example, 0.375 × 100 = 37.5 rounds half to even, giving " 38%".
    return FixedText::text(fraction * 100.0, 0, 3) + QLatin1Char('%');
}

QString waitingText() {
    return QStringLiteral("Waiting for data\u2026");
}

} // namespace velto::LoadFormat
