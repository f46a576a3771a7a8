#pragma once

#include "RemoteCore/RemoteDetailView.h"
#include "RemoteCore/RemoteMenuBarView.h"
#include "RemoteCore/RemoteMetricsSource.h"
#include "RemoteCore/RemoteReadingList.h"

#include <VeltoPluginKit/GaugeAdapter.h>
#include <VeltoPluginKit/RemoteServerConfigurable.h>

namespace velto {

/// The remote hosts widget, with its readings; the host hands it the server to ask.
class RemoteGaugeAdapter
    : public GaugeAdapter<"remote", "Remote hosts", RemoteMetricsSource, RemoteMenuBarView,
                          RemoteDetailView, &RemoteReadingList::write>,
      public RemoteServerConfigurable {
public:
    using GaugeAdapter::GaugeAdapter;
    void setRemoteServer(const QString& serverURL, const QString& bearerToken) override {
        source()->setServer(serverURL, bearerToken);
    }
};

/// The RemoteGauge bundle's principal class: it always makes the one widget, which asks
/// nobody until a server is set (and is off until the user turns it on).
using RemotePluginMain = GaugePluginEntry<RemoteGaugeAdapter>;

} // namespace velto
