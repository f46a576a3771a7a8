#pragma once

#include "CPUCore/CPUMetricsSource.h"

#include <GaugeKit/PercentMenuBarView.h>

namespace velto {

/// The status item's reading: the cpu symbol and the total load as "%3.0f%%", both in
/// the load colour. Shows 0 % until the source has a snapshot.
using CPUMenuBarView = SourcePercentView<CPUMetricsSource, "cpu", &CPUSnapshot::totalUsage>;

} // namespace velto
