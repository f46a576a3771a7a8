#pragma once

#include "RAMCore/RAMMetricsSource.h"

#include <GaugeKit/PercentMenuBarView.h>

namespace velto {

/// The status item's reading: the memorychip symbol and the used share as "%3.0f%%",
/// both in the load colour. Shows 0 % until the source has a snapshot.
using RAMMenuBarView =
    SourcePercentView<RAMMetricsSource, "memorychip", &RAMSnapshot::usedFraction>;

} // namespace velto
