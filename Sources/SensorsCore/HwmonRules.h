#pragma once

#include "SensorsCore/SensorsSnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How the hwmon class's text files become figures, and which temperature is the
/// headline. Pure: the reader hands in what it read.
namespace velto::HwmonRules {

/// A tempN_input or tempN_crit text, in millidegrees Celsius, as °C. Absent for a text
/// that is not one whole number (an empty read, a driver's error text) and for a
/// temperature below -40 °C or above 150 °C, which no working sensor of a running
/// computer reports (unplugged probes read -128 °C or 255 °C).
std::optional<double> celsius(std::string_view millidegrees);
/// A fanN_input text in RPM. Absent for a text that is not one whole number, a negative
/// count and anything above 30000 RPM; 0 is a fan that stands still.
std::optional<double> rpm(std::string_view text);
/// The first line of a name or label file without blanks around it.
std::string firstLine(std::string_view text);

/// "temp3_input" as {Temperature, 3}; absent for any other file name.
struct InputName {
    SensorKind kind;
    unsigned index;
};
std::optional<InputName> inputName(std::string_view fileName);

/// A label as a key part: lowercase letters and digits, runs of anything else one "_"
/// between them. Empty when nothing is left.
std::string keyPart(std::string_view label);

/// The name people read for a driver: "CPU" for coretemp, k10temp and zenpower,
/// "NVMe drive", "AMD GPU", "ACPI", "ThinkPad", "Dell"; any other driver's own name.
std::string chipTitle(std::string_view driver);
/// The title of @p chip: its driver's, numbered from 2 on for a second device of the
/// same driver ("NVMe drive 2"), so that two drives never read alike.
std::string chipTitle(const SensorChip& chip);
/// What a sensor is called in the views: its label, else "Temperature N" or "Fan N".
std::string sensorTitle(const Sensor& sensor);

/// The temperature to show first: a CPU driver's package figure (coretemp's
/// "Package id 0", else its first "Package id"; k10temp's and zenpower's "Tdie", else
/// "Tctl"), else the hottest temperature of all. Absent when no temperature was read.
std::optional<SensorPlace> headline(const std::vector<SensorChip>& chips);

} // namespace velto::HwmonRules
