/*
 * Defines GaugeReadings' destructor out of line as defaulted.
 */
#include <VeltoPluginKit/GaugeReadings.h>

namespace velto {

GaugeReadings::~GaugeReadings() = default;

} // namespace velto
