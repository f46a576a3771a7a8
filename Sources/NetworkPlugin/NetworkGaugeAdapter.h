#pragma once

#include "NetworkCore/NetworkDetailView.h"
#include "NetworkCore/NetworkMenuBarView.h"
#include "NetworkCore/NetworkMetricsSource.h"
#include "NetworkCore/NetworkReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>
#include <VeltoPluginKit/PublicIPToggleable.h>

namespace velto {

/// The network widget, with its readings and the switch for the public address lookup.
class NetworkGaugeAdapter
    : public GaugeAdapter<"network", "Network", NetworkMetricsSource, NetworkMenuBarView,
                          NetworkDetailView, &NetworkReadingList::write>,
      public PublicIPToggleable {
public:
    using GaugeAdapter::GaugeAdapter;
    void setPublicIPLookupEnabled(bool enabled) override {
        source()->setPublicIPLookupEnabled(enabled);
    }
};

/// The NetworkGauge bundle's principal class: it makes the one network widget.
using NetworkPluginMain = GaugePluginEntry<NetworkGaugeAdapter>;

} // namespace velto
