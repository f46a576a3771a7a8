#pragma once

#include "CPUCore/CPUDetailView.h"
#include "CPUCore/CPUMenuBarView.h"
#include "CPUCore/CPUMetricsSource.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The CPU gauge's parts, as the CPUGauge bundle offers them to the host.
struct CPUGauge {
    using Source = CPUMetricsSource;
    using MenuBarView = CPUMenuBarView;
    using DetailView = CPUDetailView;
    static constexpr char id[] = "cpu";
    static constexpr char displayName[] = "CPU";
};

using CPUGaugeAdapter = GaugeAdapter<CPUGauge>;
/// The CPUGauge bundle's principal class: it makes the one CPU widget.
using CPUPluginMain = GaugePluginEntry<CPUGaugeAdapter>;

} // namespace velto
