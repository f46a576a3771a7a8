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
/// The SensorsGauge bundle's principal class: it makes the sensors widget on a machine with
/// a temperature it can read, and none elsewhere, where its item would only ever show a dash
/// (a virtual machine, a board whose driver is not loaded).
class SensorsPluginMain final : public PluginEntry {
public:
    WidgetList makeWidgets() const override {
        if (!HwmonReader::hasTemperature(kSystemRootFolder))
            return {};
        return {std::make_shared<SensorsGaugeAdapter>()};
    }
};

} // namespace velto
