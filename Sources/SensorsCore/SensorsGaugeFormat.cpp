/*
 * Builds the sensors views' strings from FixedText::text with 0 as its second argument; the status
 * item form leaves out the space before °C and shows a dash when there is no headline.
 */
#include "SensorsCore/SensorsGaugeFormat.h"

#include <VeltoPluginKit/FixedText.h>

namespace velto::SensorsGaugeFormat {

QString celsius(double degrees) {
    return FixedText::text(degrees, 0) + QStringLiteral(" \u00b0C");
}

QString menuBarText(std::optional<double> degrees) {
    if (!degrees) {
        return QStringLiteral("\u2014");
    }
    return FixedText::text(*degrees, 0) + QStringLiteral("\u00b0C");
}

QString rpm(double revolutions) {
    return FixedText::text(revolutions, 0) + QStringLiteral(" RPM");
}

QString critical(double degrees) {
    return QStringLiteral("crit ") + celsius(degrees);
}

QString noSensorsText() {
    return QStringLiteral("No temperature sensors found");
}

} // namespace velto::SensorsGaugeFormat
