#pragma once

#include "RAMCore/RAMDetailView.h"
#include "RAMCore/RAMMenuBarView.h"
#include "RAMCore/RAMMetricsSource.h"
#include "RAMCore/RAMReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The RAM gauge as the host sees it, with its readings.
using RAMGaugeAdapter = GaugeAdapter<"ram", "RAM", RAMMetricsSource, RAMMenuBarView, RAMDetailView,
                                     &RAMReadingList::write>;
/// The RAMGauge bundle's principal class: it makes the one RAM widget.
using RAMPluginMain = GaugePluginEntry<RAMGaugeAdapter>;

} // namespace velto
