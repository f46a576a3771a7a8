#pragma once

#include "NetworkCore/NetworkDetailView.h"
#include "NetworkCore/NetworkMenuBarView.h"
#include "NetworkCore/NetworkMetricsSource.h"

#include <VeltoPluginKit/GaugeAdapter.h>
#include <VeltoPluginKit/PublicIPToggleable.h>

namespace velto {

/// The network gauge's parts, as the NetworkGauge bundle offers them to the host.
struct NetworkGauge {
    using Source = NetworkMetricsSource;
    using MenuBarView = NetworkMenuBarView;
    using DetailView = NetworkDetailView;
    static constexpr char id[] = "network";
    static constexpr char displayName[] = "Network";
};

/// The network widget, with the switch for the public address lookup.
class NetworkGaugeAdapter : public GaugeAdapter<NetworkGauge>, public PublicIPToggleable {
public:
    using GaugeAdapter::GaugeAdapter;
    void setPublicIPLookupEnabled(bool enabled) override {
        source()->setPublicIPLookupEnabled(enabled);
    }
};

/// The NetworkGauge bundle's principal class: it makes the one network widget.
using NetworkPluginMain = GaugePluginEntry<NetworkGaugeAdapter>;

} // namespace velto
