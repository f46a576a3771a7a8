#pragma once

#include "Metrics/MetricsExposition.h"

#include <VeltoPluginKit/GaugeReadings.h>
#include <vector>

/// The kit's readings as the exposition takes them.
namespace velto::MetricsReadings {

MetricsExposition::Unit unitOf(ReadingUnit unit);

/// Appends @p readings to @p out, in their order, keys and labels in UTF-8.
void append(std::vector<MetricsExposition::Reading>& out, const ReadingList& readings);

} // namespace velto::MetricsReadings
