#pragma once

#include "BatteryCore/BatterySnapshot.h"

#include <QString>

/// The battery views' texts.
namespace velto::BatteryGaugeFormat {

/// A share as "76%", as the other gauges write shares: the status item's charge and the
/// detail view's charge and health; a dash for NaN.
QString percent(double share);
/// "Charging", "Discharging", "Not charging", "Fully charged", "Empty", "Unknown".
QString state(BatteryState state);
/// A time left: "4 h 05 min", "35 min", "under 1 min"; a dash for NaN.
QString duration(double seconds);
/// A power: "9.9 W"; a dash for NaN.
QString watts(double watts);
/// The caption of the time a battery has: "Time to empty" while discharging, "Time to
/// full" while charging, "Time left" otherwise.
QString timeCaption(BatteryState state);
/// The caption of the power: "Charging power" while charging, "Power draw" otherwise.
QString powerCaption(BatteryState state);
/// The time that fits the state: to empty, to full, or NaN.
double timeLeft(const Battery& battery);
/// A battery's heading: "BAT0 · 5B10W13975", or the name alone; "All batteries" for
/// the sum of them (an empty name).
QString heading(const Battery& battery);
/// What the detail view shows where there is no battery.
QString noBatteryText();

} // namespace velto::BatteryGaugeFormat
