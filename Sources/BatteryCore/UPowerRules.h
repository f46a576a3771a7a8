#pragma once

#include "BatteryCore/BatterySnapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// How a device of the UPower service (org.freedesktop.UPower.Device) becomes a battery.
/// Pure: the reader hands in the properties it was given.
namespace velto::UPowerRules {

/// UPower's "Type" of a laptop's battery (UP_DEVICE_KIND_BATTERY).
inline constexpr std::uint32_t kBatteryType = 2;

/// The properties of one device the gauge uses, as the service gave them.
struct Device {
    std::string path{};       ///< its object path
    std::string nativePath{}; ///< "BAT0"; may be empty
    std::string model{};
    std::uint32_t type = 0;
    bool powerSupply = false; ///< whether it powers the computer, not a mouse or a phone
    bool isPresent = false;
    std::uint32_t state = 0;
    double percentage = 0.0; ///< 0 to 100
    double energy = 0.0;     ///< Wh
    double energyFull = 0.0; ///< Wh
    double energyFullDesign = 0.0;
    double energyRate = 0.0;      ///< W
    std::int64_t timeToEmpty = 0; ///< seconds; 0 where the service has no estimate
    std::int64_t timeToFull = 0;
};

/// Whether @p device is a battery that powers the computer.
bool isSystemBattery(const Device& device);

/// UPower's "State" as a state: 1 charging, 2 discharging, 3 empty, 4 full, 5 pending
/// charge and 6 pending discharge (on the adapter, neither) as not charging.
BatteryState state(std::uint32_t upowerState);

/// The name a battery is keyed by: the kernel's name from its native path (its last
/// part), else the last part of its object path without "battery_", as a key part.
std::string name(const Device& device);

/// The battery @p device stands for, absent when it is not present. Figures the service
/// gives as 0 for "not known" (a full capacity, a time) or out of reason are NaN; the
/// time it lacks is estimated from energy and rate as for the kernel's figures.
std::optional<Battery> battery(const Device& device);

} // namespace velto::UPowerRules
