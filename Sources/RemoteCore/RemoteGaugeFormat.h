#pragma once

#include "RemoteCore/RemoteSnapshot.h"

#include <QString>

/// The remote views' texts.
namespace velto::RemoteGaugeFormat {

/// The status item: "2/3 42%" (hosts up of those listed, the busiest CPU); "2/3" when no
/// host up has a CPU figure; "–" without a server, "!" when the last refresh failed.
QString menuBarText(const RemoteSnapshot& snapshot);
/// A share as "42%", or "–" while unknown.
QString share(double fraction);
/// A rate as "1.5 KB/s", or "–" while unknown.
QString rate(double bytesPerSecond);
/// What the detail view shows without a server.
QString notConfiguredText();
/// What a host that is down shows in place of its figures.
QString downText();

} // namespace velto::RemoteGaugeFormat
