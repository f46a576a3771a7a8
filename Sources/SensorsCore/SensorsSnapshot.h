#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velto {

/// What a hwmon sensor measures.
enum class SensorKind {
    Temperature, ///< in degrees Celsius
    Fan,         ///< in revolutions per minute
};

/// One sensor's figure of one tick.
struct Sensor {
    SensorKind kind = SensorKind::Temperature;
    /// The sysfs name of its input without "_input": "temp1", "fan2".
    std::string attribute{};
    /// Its part of the reading key, unique within the chip: the label made lowercase
    /// with "_" between words ("package_id_0"), or the attribute where there is no label.
    std::string key{};
    /// The driver's label ("Package id 0", "Tctl"); empty where it gives none.
    std::string label{};
    double value = 0.0;
    /// The critical temperature the driver names, in °C; NaN where it names none.
    double critical = std::numeric_limits<double>::quiet_NaN();

    friend bool operator==(const Sensor&, const Sensor&) = default;
};

/// One hwmon device and the sensors that read well in this tick.
struct SensorChip {
    /// The driver's name, from the device's "name" file: "coretemp", "nvme".
    std::string driver{};
    /// Its part of the reading key: the driver's name, with a number from 2 on for a
    /// second device of the same driver ("nvme", "nvme2").
    std::string key{};
    std::vector<Sensor> sensors{};

    friend bool operator==(const SensorChip&, const SensorChip&) = default;
};

/// Where a sensor sits in a snapshot.
struct SensorPlace {
    std::size_t chip = 0;
    std::size_t sensor = 0;

    friend bool operator==(const SensorPlace&, const SensorPlace&) = default;
};

/// Every chip with at least one sensor read in a tick, in the order of the hwmon folder,
/// and the headline temperature among them.
struct SensorsSnapshot {
    std::vector<SensorChip> chips;
    /// The temperature the status item shows; absent when no temperature was read.
    std::optional<SensorPlace> headline;

    const Sensor* headlineSensor() const {
        return headline ? &chips[headline->chip].sensors[headline->sensor] : nullptr;
    }
    /// The headline temperature in °C, absent without one.
    std::optional<double> headlineCelsius() const {
        const Sensor* sensor = headlineSensor();
        return sensor ? std::optional<double>(sensor->value) : std::nullopt;
    }

    friend bool operator==(const SensorsSnapshot&, const SensorsSnapshot&) = default;
};

} // namespace velto
