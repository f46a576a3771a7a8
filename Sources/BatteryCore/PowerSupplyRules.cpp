/*
 * Turns the texts read from one battery's power supply attributes into a Battery, estimates
 * missing times, and merges several batteries into one. battery() parses each attribute with
 * integer(), scales millionths to units, and turns values outside fixed bounds into NaN. It
 * prefers energy_* and power_now, and falls back to charge_* times a voltage and to current_now
 * times voltage_now. estimateTimes() runs at the end of battery() and again on combine()'s result,
 * so combined times come from the summed energy and power. No file is opened here; callers pass in
 * the texts they have read.
 */
#include "BatteryCore/PowerSupplyRules.h"

#include <charconv>
#include <cmath>

namespace velto::PowerSupplyRules {
namespace {

using enum Attribute;

// Figures in millionths (µWh, µW, µAh, µA, µV); divided, not multiplied, so that
// 9880000 µW reads as exactly 9.88 W.
constexpr double kMillionths = 1e6;
// What no laptop battery reports: a figure beyond these read as garbage.
constexpr double kMaxWattHours = 500.0;
constexpr double kMaxWatts = 500.0;
constexpr double kMaxVolts = 100.0;
constexpr double kMaxAmperes = 50.0;
// One week: 604800 seconds.
constexpr double kMaxSeconds = 7.0 * 24 * 3600;
constexpr double kSecondsPerHour = 3600.0;

constexpr std::string_view kBlanks = " \t\r\n";

// Strips spaces, tabs, CR and LF at both ends. An empty or all-blank text gives an empty view, and
// " 95\n" gives "95".
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// An absent text (a missing or failed file) and a text that is not one integer both give no value.
std::optional<long long> read(const SupplyTexts& texts, Attribute attribute) {
    const auto& text = texts[static_cast<std::size_t>(attribute)];
    return text ? integer(*text) : std::nullopt;
}

/// The file's figure divided by @p per when it lies in [@p low, @p high], else NaN.
double figure(const SupplyTexts& texts, Attribute attribute, double per, double low, double high) {
    // Bounds are checked after scaling. energy_now 45120000 with per 1e6 gives 45.12 Wh, while
    // 600000000 gives 600, which is above 500 and becomes NaN.
    const std::optional<long long> value = read(texts, attribute);
    if (!value) {
        return Battery::kNone;
    }
    const double scaled = static_cast<double>(*value) / per;
    return scaled >= low && scaled <= high ? scaled : Battery::kNone;
}

/// A signed rate as its size: some drivers report a discharge as negative.
double magnitude(const SupplyTexts& texts, Attribute attribute, double high) {
    // current_now -1500000 gives 1.5 A. A rate of 0 stays 0 here, unlike in seconds().
    const std::optional<long long> value = read(texts, attribute);
    if (!value) {
        return Battery::kNone;
    }
    const double size = std::abs(static_cast<double>(*value)) / kMillionths;
    return size <= high ? size : Battery::kNone;
}

double seconds(const SupplyTexts& texts, Attribute attribute) {
    // A figure above a week is already NaN from figure().
    const double value = figure(texts, attribute, 1.0, 0.0, kMaxSeconds);
    return value > 0.0 ? value : Battery::kNone; // 0 is the kernel's "not known"
}

// Uses the same bounds as seconds() for estimated times. A NaN input fails both comparisons and
// stays NaN.
double believableTime(double value) {
    return value > 0.0 && value <= kMaxSeconds ? value : Battery::kNone;
}

// One unknown figure makes the whole sum NaN rather than an undercount. combine() never calls this
// with an empty list.
double sumOf(const std::vector<Battery>& batteries, double Battery::*field) {
    double sum = 0.0;
    for (const Battery& battery : batteries) {
        if (std::isnan(battery.*field)) {
            return Battery::kNone;
        }
        sum += battery.*field;
    }
    return sum;
}

} // namespace

// Indexed through static_cast of Attribute, so the order must match the enum exactly.
const std::array<const char*, kAttributeCount> kAttributeFiles{"present",
                                                               "status",
                                                               "capacity",
                                                               "energy_now",
                                                               "energy_full",
                                                               "energy_full_design",
                                                               "power_now",
                                                               "charge_now",
                                                               "charge_full",
                                                               "charge_full_design",
                                                               "current_now",
                                                               "voltage_now",
                                                               "voltage_min_design",
                                                               "time_to_empty_now",
                                                               "time_to_full_now"};

bool isSystemBattery(std::string_view type, std::string_view scope) {
    return trimmed(type) == "Battery" && trimmed(scope) != "Device";
}

// Without a newline, find gives npos and substr keeps the whole text.
std::string firstLine(std::string_view text) {
    return std::string(trimmed(text.substr(0, text.find('\n'))));
}

// from_chars accepts a leading minus but no plus sign or blanks, and trimming removes the blanks
// first. "12abc" fails because end stops short of the text's end, and a value beyond long long
// fails through error.
std::optional<long long> integer(std::string_view text) {
    text = trimmed(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Comparisons are exact and case-sensitive after trimming. Any other text, the empty one included,
// gives Unknown.
BatteryState state(std::string_view status) {
    status = trimmed(status);
    if (status == "Charging") {
        return BatteryState::Charging;
    }
    if (status == "Discharging") {
        return BatteryState::Discharging;
    }
    if (status == "Not charging") {
        return BatteryState::NotCharging;
    }
    if (status == "Full") {
        return BatteryState::Full;
    }
    return BatteryState::Unknown;
}

std::optional<Battery> battery(std::string name, std::string model, const SupplyTexts& texts) {
    // A missing or unreadable present file gives no value, and no value is not equal to 0, so only
    // a file reading exactly 0 drops the battery.
    if (read(texts, Present) == 0) {
        return std::nullopt;
    }
    Battery result;
    result.name = std::move(name);
    result.model = std::move(model);
    const auto& status = texts[static_cast<std::size_t>(Status)];
    result.state = status ? state(*status) : BatteryState::Unknown;

    // energy_now may be 0 (an empty battery), but the full figures need at least 1 mWh, so a full
    // capacity of 0 becomes NaN.
    result.energy = figure(texts, EnergyNow, kMillionths, 0.0, kMaxWattHours);
    result.energyFull = figure(texts, EnergyFull, kMillionths, 1e-3, kMaxWattHours);
    result.energyFullDesign = figure(texts, EnergyFullDesign, kMillionths, 1e-3, kMaxWattHours);
    // Read once up front because both the charge fallback and the power fallback use it.
    const double voltageNow = figure(texts, VoltageNow, kMillionths, 1e-3, kMaxVolts);
    // The charge_* path runs only when energy_now and energy_full are both unknown. A driver with
    // just one energy file keeps its energy figures.
    if (std::isnan(result.energy) && std::isnan(result.energyFull)) {
        // Charges in µAh: energy = charge × voltage, the design voltage being the steady one.
        double volts = figure(texts, VoltageMinDesign, kMillionths, 1e-3, kMaxVolts);
        if (std::isnan(volts)) {
            volts = voltageNow;
        }
        // charge_full 4000000 µAh at voltage_min_design 11100000 µV gives 4 Ah × 11.1 V = 44.4 Wh.
        // With no voltage the product is NaN, NaN <= 500 fails, and the energy stays NaN.
        const auto energyOf = [&](Attribute attribute, double low) {
            const double ampereHours = figure(texts, attribute, kMillionths, low, kMaxWattHours);
            const double energy = ampereHours * volts;
            return energy <= kMaxWattHours ? energy : Battery::kNone;
        };
        result.energy = energyOf(ChargeNow, 0.0);
        // 1e-6 Ah is 1 µAh, so a full charge of 0 becomes NaN, while a charge now of 0 is kept.
        result.energyFull = energyOf(ChargeFull, 1e-6);
        result.energyFullDesign = energyOf(ChargeFullDesign, 1e-6);
    }

    result.power = magnitude(texts, PowerNow, kMaxWatts);
    // current_now 2000000 µA and voltage_now 11400000 µV give 2 A × 11.4 V = 22.8 W.
    if (std::isnan(result.power)) {
        const double amperes = magnitude(texts, CurrentNow, kMaxAmperes);
        const double watts = amperes * voltageNow;
        result.power = watts <= kMaxWatts ? watts : Battery::kNone;
    }

    // capacity 87 gives 0.87. A capacity above 100 is NaN, and the energy ratio is used instead,
    // capped at 1 when energy reads above full.
    const double percent = figure(texts, Capacity, 100.0, 0.0, 1.0);
    if (!std::isnan(percent)) {
        result.charge = percent;
    } else if (result.energyFull > 0.0 && result.energy >= 0.0) {
        result.charge = std::min(result.energy / result.energyFull, 1.0);
    }

    // The kernel's own times come first; estimateTimes() fills the gaps and clears any time that
    // does not fit the state.
    result.timeToEmpty = seconds(texts, TimeToEmptyNow);
    result.timeToFull = seconds(texts, TimeToFullNow);
    estimateTimes(result);
    return result;
}

void estimateTimes(Battery& battery) {
    const bool discharging = battery.state == BatteryState::Discharging;
    const bool charging = battery.state == BatteryState::Charging;
    // Clearing happens before the power check, so a charging battery loses its time to empty even
    // when its power is unknown.
    if (!discharging) {
        battery.timeToEmpty = Battery::kNone;
    }
    if (!charging) {
        battery.timeToFull = Battery::kNone;
    }
    // !(power > 0) is also true for NaN, so there is no estimate without a known, positive rate.
    if (!(battery.power > 0.0)) {
        return;
    }
    // 30 Wh at 10 W gives 3 h, or 10800 s.
    if (discharging && std::isnan(battery.timeToEmpty) && battery.energy >= 0.0) {
        battery.timeToEmpty = believableTime(battery.energy / battery.power * kSecondsPerHour);
    }
    // 50 Wh full, 20 Wh now and 15 W give 2 h, or 7200 s. A full energy below the current one, or
    // either one NaN, skips the estimate.
    if (charging && std::isnan(battery.timeToFull) && battery.energyFull >= battery.energy) {
        battery.timeToFull =
            believableTime((battery.energyFull - battery.energy) / battery.power * kSecondsPerHour);
    }
}

// A single battery is returned unchanged, its name included. An empty list gives a default
// Battery: state Unknown, every figure NaN.
Battery combine(const std::vector<Battery>& batteries) {
    if (batteries.size() == 1) {
        return batteries.front();
    }
    Battery all;
    if (batteries.empty()) {
        return all;
    }
    const auto any = [&](BatteryState state) {
        for (const Battery& battery : batteries) {
            if (battery.state == state) {
                return true;
            }
        }
        return false;
    };
    // Full requires every battery to be Full, not just one.
    bool allFull = true;
    for (const Battery& battery : batteries) {
        allFull = allFull && battery.state == BatteryState::Full;
    }
    // Precedence: one charging battery makes the whole Charging even while another discharges.
    all.state = any(BatteryState::Charging)      ? BatteryState::Charging
                : any(BatteryState::Discharging) ? BatteryState::Discharging
                : allFull                        ? BatteryState::Full
                : any(BatteryState::NotCharging) ? BatteryState::NotCharging
                                                 : BatteryState::Unknown;
    all.energy = sumOf(batteries, &Battery::energy);
    all.energyFull = sumOf(batteries, &Battery::energyFull);
    all.energyFullDesign = sumOf(batteries, &Battery::energyFullDesign);

    // The rate: what is known of it, summed; a battery the firmware does not draw
    // from now reads 0.
    double power = 0.0;
    // Unlike the energies, one unknown power does not make the sum NaN: 12 W and NaN give 12 W.
    bool anyPower = false;
    for (const Battery& battery : batteries) {
        if (!std::isnan(battery.power)) {
            power += battery.power;
            anyPower = true;
        }
    }
    all.power = anyPower ? power : Battery::kNone;

    // 0.5 of 40 Wh and 1.0 of 20 Wh give (20 + 20) / 60 ≈ 0.667, not the plain mean of 0.75. One
    // charged battery without energyFull switches the whole result to the plain mean.
    double weighted = 0.0, weights = 0.0, plain = 0.0;
    std::size_t charges = 0;
    bool everyWeight = true;
    for (const Battery& battery : batteries) {
        if (std::isnan(battery.charge)) {
            continue;
        }
        ++charges;
        plain += battery.charge;
        if (battery.energyFull > 0.0) {
            weighted += battery.charge * battery.energyFull;
            weights += battery.energyFull;
        } else {
            everyWeight = false;
        }
    }
    if (charges > 0) {
        all.charge = everyWeight && weights > 0.0 ? weighted / weights
                                                  : plain / static_cast<double>(charges);
    }
    // all starts with NaN times, so its times are only estimated from the summed energy and power
    // and the combined state; each battery's own times are not carried over.
    estimateTimes(all);
    return all;
}

// Works byte by byte: "BAT 0" gives "BAT_0", and each byte of a multibyte UTF-8 character becomes
// its own "_".
std::string keyPart(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!kept) {
            c = '_';
        }
    }
    return key;
}

} // namespace velto::PowerSupplyRules
