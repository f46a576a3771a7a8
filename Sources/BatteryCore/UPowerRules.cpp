/*
 * Turns one UPower device's properties into a Battery record. isSystemBattery decides which
 * devices count, and battery() builds the record from name(), state() and range-checked figures. A
 * figure outside its plausible range, or NaN, becomes Battery::kNone, which battery() then tests
 * with std::isnan. PowerSupplyRules::estimateTimes is called last, once every figure it may read
 * has been set.
 */
#include "BatteryCore/UPowerRules.h"

#include "BatteryCore/PowerSupplyRules.h"

namespace velto::UPowerRules {
namespace {

// Upper bounds for energies and rates; a reading above them becomes kNone rather than a figure.
constexpr double kMaxWattHours = 500.0;
constexpr double kMaxWatts = 500.0;
// One week, 604800 s; a longer estimate is dropped as unreasonable.
constexpr std::int64_t kMaxSeconds = 7 * 24 * 3600;

// NaN fails both comparisons, so a NaN input also comes back as kNone.
double within(double value, double low, double high) {
    return value >= low && value <= high ? value : Battery::kNone;
}

// Zero is the service's "no estimate", so only 1 to 604800 s pass: 3600 gives 3600.0, while 0 or
// 700000 give kNone.
double seconds(std::int64_t value) {
    return value > 0 && value <= kMaxSeconds ? static_cast<double>(value) : Battery::kNone;
}

// A path with no slash is returned whole; one ending in '/' gives an empty part.
std::string_view lastPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isSystemBattery(const Device& device) {
    // A mouse's battery has type 2 but powerSupply false, so it is excluded.
    return device.type == kBatteryType && device.powerSupply;
}

BatteryState state(std::uint32_t upowerState) {
    switch (upowerState) {
    case 1:
        return BatteryState::Charging;
    case 2:
        return BatteryState::Discharging;
    case 3:
        return BatteryState::Empty;
    case 4:
        return BatteryState::Full;
    case 5:
    case 6:
        return BatteryState::NotCharging;
    default:
        // Covers 0 and any value the service may add later.
        return BatteryState::Unknown;
    }
}

std::string name(const Device& device) {
    std::string_view part = lastPart(device.nativePath);
    if (part.empty()) {
        // Example: an empty native path and an object path ending "/battery_BAT1" give "BAT1"
        // before keyPart.
        part = lastPart(device.path);
        if (part.starts_with("battery_")) {
            part.remove_prefix(8);
        }
    }
    return PowerSupplyRules::keyPart(part);
}

std::optional<Battery> battery(const Device& device) {
    if (!device.isPresent) {
        return std::nullopt;
    }
    Battery result;
    result.name = name(device);
    result.model = device.model;
    result.state = state(device.state);
    // 57 becomes 0.57 below; 120 or NaN become kNone, and kNone stays kNone after the division.
    const double percent = within(device.percentage, 0.0, 100.0);
    result.charge = percent / 100.0;
    // The lower bound of 1e-3 Wh turns the service's 0 for "unknown capacity" into kNone.
    result.energyFull = within(device.energyFull, 1e-3, kMaxWattHours);
    result.energyFullDesign = within(device.energyFullDesign, 1e-3, kMaxWattHours);
    // An energy of 0 beside no full capacity is a service that knows neither.
    result.energy = std::isnan(result.energyFull) && device.energy == 0.0
                        ? Battery::kNone
                        : within(device.energy, 0.0, kMaxWattHours);
    result.power = within(device.energyRate, 0.0, kMaxWatts);
    result.timeToEmpty = seconds(device.timeToEmpty);
    result.timeToFull = seconds(device.timeToFull);
    PowerSupplyRules::estimateTimes(result);
    return result;
}

} // namespace velto::UPowerRules
