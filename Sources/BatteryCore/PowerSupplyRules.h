#pragma once

#include "BatteryCore/BatterySnapshot.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How the kernel's power supply class becomes battery figures, how the time left is
/// estimated and how batteries are combined. Pure: the readers hand in what they read.
namespace velto::PowerSupplyRules {

/// The files of a battery under sys/class/power_supply/<name>/ read on each tick.
enum class Attribute : std::size_t {
    Present,
    Status,
    Capacity,         ///< percent
    EnergyNow,        ///< µWh
    EnergyFull,       ///< µWh
    EnergyFullDesign, ///< µWh
    PowerNow,         ///< µW, signed on some drivers
    ChargeNow,        ///< µAh
    ChargeFull,       ///< µAh
    ChargeFullDesign, ///< µAh
    CurrentNow,       ///< µA, signed on some drivers
    VoltageNow,       ///< µV
    VoltageMinDesign, ///< µV
    TimeToEmptyNow,   ///< seconds
    TimeToFullNow,    ///< seconds
};
inline constexpr std::size_t kAttributeCount = 15;
/// Each attribute's file name, in the order of Attribute.
extern const std::array<const char*, kAttributeCount> kAttributeFiles;

/// What one tick read of a battery's files; absent where a file is missing or its read
/// failed.
using SupplyTexts = std::array<std::optional<std::string_view>, kAttributeCount>;

/// Whether a supply whose "type" and "scope" files read @p type and @p scope is a
/// battery of the computer: type "Battery" and a scope other than "Device" (a mouse's or
/// a headset's battery). An absent scope file reads as empty.
bool isSystemBattery(std::string_view type, std::string_view scope);
/// The first line of a text without blanks around it.
std::string firstLine(std::string_view text);
/// One whole number, blanks and a newline around it allowed; absent for anything else.
std::optional<long long> integer(std::string_view text);
/// The "status" text as a state; Unknown for a text the class does not define.
BatteryState state(std::string_view status);

/// The battery named @p name from what one tick read of its files: energies from energy_*,
/// or from charge_* times the voltage (voltage_min_design, else voltage_now); power from
/// power_now, or current_now times voltage_now; times from the kernel's own, else
/// estimated (see estimateTimes()). A figure whose file is missing, unreadable or
/// absurd (a capacity above 100 %, an energy above 500 Wh, a power above 500 W, a full
/// capacity of 0) is NaN. Absent when "present" reads 0: a bay without its battery.
std::optional<Battery> battery(std::string name, std::string model, const SupplyTexts& texts);

/// Fills the time to empty (discharging) or to full (charging) that @p battery lacks
/// from its energy and power, and clears the time that does not fit its state: a
/// battery on the charger has no time to empty. An estimate above a week (a power that
/// is nearly 0) is no estimate.
void estimateTimes(Battery& battery);

/// All of @p batteries as one: the charge weighted by each full capacity (a plain mean
/// where one lacks it), energies and powers summed, charging while any charges, the
/// times estimated from the sums. The one battery itself where there is one.
Battery combine(const std::vector<Battery>& batteries);

/// @p name as a reading key part: ASCII letters, digits, "_" and "-" kept, anything
/// else "_". Empty stays empty.
std::string keyPart(std::string_view name);

} // namespace velto::PowerSupplyRules
