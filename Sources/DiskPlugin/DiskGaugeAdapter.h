#pragma once

#include "DiskCore/DiskDetailView.h"
#include "DiskCore/DiskMenuBarView.h"
#include "DiskCore/DiskMetricsSource.h"
#include "DiskCore/DiskReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The disk gauge as the host sees it, with its readings.
using DiskGaugeAdapter = GaugeAdapter<"disk", "Disks", DiskMetricsSource, DiskMenuBarView,
                                      DiskDetailView, &DiskReadingList::write>;

/// The DiskGauge bundle's principal class. Every machine has a file system to show, so
/// it always makes the disk widget.
class DiskPluginMain final : public PluginEntry {
public:
    WidgetList makeWidgets() const override { return {std::make_shared<DiskGaugeAdapter>()}; }
};

} // namespace velto
