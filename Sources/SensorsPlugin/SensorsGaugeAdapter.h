#pragma once

#include "SensorsCore/SensorsDetailView.h"
#include "SensorsCore/SensorsMenuBarView.h"
#include "SensorsCore/SensorsMetricsSource.h"
#include "SensorsCore/SensorsReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The sensors gauge as the host sees it, with its readings.
using SensorsGaugeAdapter =
    GaugeAdapter<"sensors", "Sensors", SensorsMetricsSource, SensorsMenuBarView, SensorsDetailView,
                 &SensorsReadingList::write>;
/// The SensorsGauge bundle's principal class: it makes the one sensors widget.
using SensorsPluginMain = GaugePluginEntry<SensorsGaugeAdapter>;

} // namespace velto
