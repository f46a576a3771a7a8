#pragma once

#include "GPUCore/GPUDetailView.h"
#include "GPUCore/GPUMenuBarView.h"
#include "GPUCore/GPUMetricsSource.h"
#include "GPUCore/GPUReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The GPU gauge as the host sees it, with its readings.
using GPUGaugeAdapter = GaugeAdapter<"gpu", "GPU", GPUMetricsSource, GPUMenuBarView, GPUDetailView,
                                     &GPUReadingList::write>;
/// The GPUGauge bundle's principal class: it makes the one GPU widget.
using GPUPluginMain = GaugePluginEntry<GPUGaugeAdapter>;

} // namespace velto
