#pragma once

#include "RAMCore/RAMDetailView.h"
#include "RAMCore/RAMMenuBarView.h"
#include "RAMCore/RAMMetricsSource.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The RAM gauge's parts, as the RAMGauge bundle offers them to the host.
struct RAMGauge {
    using Source = RAMMetricsSource;
    using MenuBarView = RAMMenuBarView;
    using DetailView = RAMDetailView;
    static constexpr char id[] = "ram";
    static constexpr char displayName[] = "RAM";
};

using RAMGaugeAdapter = GaugeAdapter<RAMGauge>;
/// The RAMGauge bundle's principal class: it makes the one RAM widget.
using RAMPluginMain = GaugePluginEntry<RAMGaugeAdapter>;

} // namespace velto
