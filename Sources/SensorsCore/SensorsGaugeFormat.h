#pragma once

#include <QString>
#include <optional>

/// The sensors views' texts.
namespace velto::SensorsGaugeFormat {

/// "47 °C", rounded to whole degrees.
QString celsius(double degrees);
/// The status item's text: "47°C", or a dash without a headline.
QString menuBarText(std::optional<double> degrees);
/// "1200 RPM".
QString rpm(double revolutions);
/// "crit 100 °C", beside a temperature whose driver names a critical value.
QString critical(double degrees);
/// What the detail view shows on a computer whose kernel offers no sensor.
QString noSensorsText();

} // namespace velto::SensorsGaugeFormat
