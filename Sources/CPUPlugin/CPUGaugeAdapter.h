#pragma once

#include "CPUCore/CPUDetailView.h"
#include "CPUCore/CPUMenuBarView.h"
#include "CPUCore/CPUMetricsSource.h"
#include "CPUCore/CPUReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The CPU gauge as the host sees it, with its readings.
using CPUGaugeAdapter = GaugeAdapter<"cpu", "CPU", CPUMetricsSource, CPUMenuBarView, CPUDetailView,
                                     &CPUReadingList::write>;
/// The CPUGauge bundle's principal class: it makes the one CPU widget.
using CPUPluginMain = GaugePluginEntry<CPUGaugeAdapter>;

} // namespace velto
