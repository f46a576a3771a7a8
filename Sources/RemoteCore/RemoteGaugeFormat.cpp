/*
 * Turns snapshot figures into short texts. menuBarText() builds the status item's reading from the
 * state, the hosts up and the busiest host. share() and rate() map any non-finite figure to a
 * dash.
 */
#include "RemoteCore/RemoteGaugeFormat.h"

#include <GaugeKit/LoadFormat.h>
#include <VeltoPluginKit/RateFormat.h>
#include <cmath>

namespace velto::RemoteGaugeFormat {
namespace {

// The single text used both for an unknown figure and for no server.
const QString kUnknown = QStringLiteral("\u2013");

} // namespace

QString menuBarText(const RemoteSnapshot& snapshot) {
    switch (snapshot.state) {
    case RemoteSnapshot::State::NotConfigured:
        return kUnknown;
    case RemoteSnapshot::State::Failed:
        return QStringLiteral("!");
    case RemoteSnapshot::State::Answered:
        break;
    }
    // With three hosts listed, two up, and the busiest at 0.42, this reads "2/3 42%".
    QString text = QStringLiteral("%1/%2").arg(snapshot.hostsUp()).arg(snapshot.hosts.size());
    if (const std::optional<std::size_t> busiest = snapshot.busiest())
        text += QLatin1Char(' ') + share(snapshot.hosts[*busiest].cpu);
    return text;
}

QString share(double fraction) {
    // trimmed() drops any surrounding whitespace in the percent text.
    return std::isfinite(fraction) ? LoadFormat::percent(fraction).trimmed() : kUnknown;
}

QString rate(double bytesPerSecond) {
    return std::isfinite(bytesPerSecond)
               ? QString::fromStdString(RateFormat::string(bytesPerSecond)).simplified()
               : kUnknown;
}

QString notConfiguredText() {
    return QStringLiteral("No Prometheus server set. Give its address in Settings.");
}

QString downText() {
    return QStringLiteral("Down");
}

} // namespace velto::RemoteGaugeFormat
