/*
 * Turns battery figures and states into the texts the battery views show. Each numeric formatter
 * writes an em dash for NaN, and duration() also writes one for negative times. The state-based
 * captions and timeLeft() choose among their cases by charging, discharging or anything else.
 */
#include "BatteryCore/BatteryGaugeFormat.h"

#include <VeltoPluginKit/FixedText.h>
#include <cmath>

namespace velto::BatteryGaugeFormat {
namespace {

const QString kDash = QStringLiteral("\u2014");

} // namespace

QString percent(double share) {
    // With no decimals, so a share of 0.76 becomes "76%".
    return std::isnan(share) ? kDash : FixedText::text(share * 100.0, 0) + QLatin1Char('%');
}

QString state(BatteryState state) {
    switch (state) {
    case BatteryState::Charging:
        return QStringLiteral("Charging");
    case BatteryState::Discharging:
        return QStringLiteral("Discharging");
    case BatteryState::NotCharging:
        return QStringLiteral("Not charging");
    case BatteryState::Full:
        return QStringLiteral("Fully charged");
    case BatteryState::Empty:
        return QStringLiteral("Empty");
    // Unknown, and any value outside the listed cases, falls through to "Unknown" after the
    // switch.
    case BatteryState::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString duration(double seconds) {
    if (std::isnan(seconds) || seconds < 0.0) {
        return kDash;
    }
    // Rounds to the nearest minute. For example, 29 s rounds to 0 and reads "under 1 min", while
    // 14700 s is 245 min and reads "4 h 05 min", with the minutes padded to two digits.
    const long long minutes = std::llround(seconds / 60.0);
    if (minutes < 1) {
        return QStringLiteral("under 1 min");
    }
    if (minutes < 60) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    return QStringLiteral("%1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString watts(double watts) {
    // One decimal, so 9.94 reads as about "9.9 W".
    return std::isnan(watts) ? kDash : FixedText::text(watts, 1) + QStringLiteral(" W");
}

QString timeCaption(BatteryState state) {
    switch (state) {
    case BatteryState::Discharging:
        return QStringLiteral("Time to empty");
    case BatteryState::Charging:
        return QStringLiteral("Time to full");
    default:
        return QStringLiteral("Time left");
    }
}

QString powerCaption(BatteryState state) {
    return state == BatteryState::Charging ? QStringLiteral("Charging power")
                                           : QStringLiteral("Power draw");
}

double timeLeft(const Battery& battery) {
    switch (battery.state) {
    case BatteryState::Discharging:
        return battery.timeToEmpty;
    case BatteryState::Charging:
        return battery.timeToFull;
    // Full, not charging, empty and unknown have no meaningful time, so the views show a dash.
    default:
        return Battery::kNone;
    }
}

QString heading(const Battery& battery) {
    // An empty name marks the combined battery.
    if (battery.name.empty()) {
        return QStringLiteral("All batteries");
    }
    QString text = QString::fromStdString(battery.name);
    if (!battery.model.empty()) {
        text += QStringLiteral(" \u00b7 ") + QString::fromStdString(battery.model);
    }
    return text;
}

QString noBatteryText() {
    return QStringLiteral("No battery found");
}

} // namespace velto::BatteryGaugeFormat
