#pragma once

#include "BatteryCore/BatteryDetailView.h"
#include "BatteryCore/BatteryMenuBarView.h"
#include "BatteryCore/BatteryMetricsSource.h"
#include "BatteryCore/BatteryReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The battery gauge as the host sees it, with its readings.
using BatteryGaugeAdapter =
    GaugeAdapter<"battery", "Battery", BatteryMetricsSource, BatteryMenuBarView, BatteryDetailView,
                 &BatteryReadingList::write>;

/// The BatteryGauge bundle's principal class: it makes the battery widget on a computer
/// with a battery of its own (the kernel lists it whether UPower runs or not), and none
/// on a desktop, where its item would only ever show a dash.
class BatteryPluginMain final : public PluginEntry {
public:
    WidgetList makeWidgets() const override { return widgetsFor(kSystemRootFolder); }

    /// The widgets for the computer whose kernel files lie under @p rootFolder.
    static WidgetList widgetsFor(std::string_view rootFolder) {
        if (!PowerSupplyReader::hasBattery(rootFolder))
            return {};
        return {std::make_shared<BatteryGaugeAdapter>()};
    }
};

} // namespace velto
