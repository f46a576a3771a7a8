#pragma once

#include "GPUCore/GPUDetailView.h"
#include "GPUCore/GPUMenuBarView.h"
#include "GPUCore/GPUMetricsSource.h"

#include <VeltoPluginKit/GaugeAdapter.h>

namespace velto {

/// The GPU gauge's parts, as the GPUGauge bundle offers them to the host.
struct GPUGauge {
    using Source = GPUMetricsSource;
    using MenuBarView = GPUMenuBarView;
    using DetailView = GPUDetailView;
    static constexpr char id[] = "gpu";
    static constexpr char displayName[] = "GPU";
};

using GPUGaugeAdapter = GaugeAdapter<GPUGauge>;
/// The GPUGauge bundle's principal class: it makes the one GPU widget.
using GPUPluginMain = GaugePluginEntry<GPUGaugeAdapter>;

} // namespace velto
