#pragma once

#include "DiskCore/DiskMetricsSource.h"

#include <GaugeKit/PercentMenuBarView.h>

namespace velto {

/// The status item's reading: a drive and the fullest file system's share.
using DiskMenuBarView =
    SourcePercentView<DiskMetricsSource, "internaldrive", &DiskSnapshot::fullestShare>;

} // namespace velto
