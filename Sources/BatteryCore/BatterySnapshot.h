#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velto {

/// What a battery is doing.
enum class BatteryState {
    Unknown,
    Charging,
    Discharging,
    NotCharging, ///< on the adapter, held below full (a charge threshold, a full battery)
    Full,
    Empty,
};

/// One battery's figures of one tick. A figure that is not known now, or that read as
/// nothing a battery can report, is NaN: never 0.
struct Battery {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    /// Its name as the kernel calls it ("BAT0"), a part of its reading keys.
    std::string name{};
    /// The model the firmware names ("5B10W13975"); empty where it names none.
    std::string model{};
    BatteryState state = BatteryState::Unknown;
    /// The charge as a share of the full capacity, 0 to 1.
    double charge = kNone;
    /// Energy now, when full, and when new, in watt-hours.
    double energy = kNone;
    double energyFull = kNone;
    double energyFullDesign = kNone;
    /// The power it gives or takes, in watts, never negative.
    double power = kNone;
    /// Seconds until it is empty (only while discharging) or full (only while charging).
    double timeToEmpty = kNone;
    double timeToFull = kNone;

    /// The full capacity as a share of the capacity when new, 0 to 1.5 (a new battery
    /// may hold a little more than its design); NaN without both figures.
    double health() const {
        if (!(energyFull > 0.0) || !(energyFullDesign > 0.0)) {
            return kNone;
        }
        const double share = energyFull / energyFullDesign;
        return share <= 1.5 ? share : kNone;
    }

    friend bool operator==(const Battery& a, const Battery& b) {
        const auto same = [](double x, double y) {
            return x == y || (std::isnan(x) && std::isnan(y));
        };
        return a.name == b.name && a.model == b.model && a.state == b.state &&
               same(a.charge, b.charge) && same(a.energy, b.energy) &&
               same(a.energyFull, b.energyFull) && same(a.energyFullDesign, b.energyFullDesign) &&
               same(a.power, b.power) && same(a.timeToEmpty, b.timeToEmpty) &&
               same(a.timeToFull, b.timeToFull);
    }
};

/// Where a snapshot's figures came from.
enum class BatteryOrigin {
    UPower, ///< the UPower service on the system bus
    Sysfs,  ///< the kernel's power supply class, read directly
};

/// The computer's batteries in one tick, and all of them as one.
struct BatterySnapshot {
    /// Each battery that powers the computer and is present, in the order of their names.
    std::vector<Battery> batteries{};
    /// All batteries as one (named "" ): the one itself where there is only one.
    Battery combined{};
    BatteryOrigin origin = BatteryOrigin::Sysfs;

    /// The share the status item shows; NaN without a battery.
    double headlineCharge() const { return batteries.empty() ? Battery::kNone : combined.charge; }

    friend bool operator==(const BatterySnapshot&, const BatterySnapshot&) = default;
};

} // namespace velto
