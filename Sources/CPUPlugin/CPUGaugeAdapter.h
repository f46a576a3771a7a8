#pragma once

#include "CPUCore/CPUDetailView.h"
#include "CPUCore/CPUMenuBarView.h"
#include "CPUCore/CPUMetricsSource.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The CPU gauge as the host sees it.
using CPUGaugeAdapter = GaugeAdapter<"cpu", "CPU", CPUMetricsSource, CPUMenuBarView, CPUDetailView>;
/// The CPUGauge bundle's principal class: it makes the one CPU widget.
using CPUPluginMain = GaugePluginEntry<CPUGaugeAdapter>;

} // namespace velto
