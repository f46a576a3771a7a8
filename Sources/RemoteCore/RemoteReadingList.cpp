/*
 * Writes the remote gauge's readings into out: two summary readings, then five per host, keyed by
 * the host's instance. Each per-host label is passed as a callable built from the instance, not as
 * a ready string.
 */
#include "RemoteCore/RemoteReadingList.h"

#include <VeltoPluginKit/ReadingListWriter.h>
#include <limits>

namespace velto::RemoteReadingList {

void write(ReadingListWriter& out, const RemoteSnapshot& snapshot) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const bool answered = snapshot.state == RemoteSnapshot::State::Answered;
    const std::optional<std::size_t> busiest = snapshot.busiest();
    // Value and maximum are NaN until an answer is in. With two of three hosts up, this gives 2
    // with a maximum of 3.
    out.add("remote.up", QStringLiteral("Hosts up"), answered ? double(snapshot.hostsUp()) : kNaN,
            ReadingUnit::Count, answered ? double(snapshot.hosts.size()) : kNaN);
    // NaN when there is no busiest host; otherwise that host's share, capped at 1 as a ratio.
    out.add("remote.cpu", QStringLiteral("Busiest CPU"),
            busiest ? snapshot.hosts[*busiest].cpu : kNaN, ReadingUnit::Ratio, 1.0);
    for (const RemoteHost& host : snapshot.hosts) {
        const QString& name = host.instance;
        // Written for every listed host, down ones included, as 1 for up and 0 for down. The
        // lambda captures name by reference, so it refers to this host's instance.
        out.add(
            ReadingKey::named("remote.", name, ".up"), [&] { return name + QStringLiteral(" up"); },
            host.up ? 1.0 : 0.0, ReadingUnit::Count, 1.0);
        out.add(
            ReadingKey::named("remote.", name, ".cpu"),
            [&] { return name + QStringLiteral(" CPU"); }, host.cpu, ReadingUnit::Ratio, 1.0);
        out.add(
            ReadingKey::named("remote.", name, ".memory"),
            [&] { return name + QStringLiteral(" memory"); }, host.memory, ReadingUnit::Ratio, 1.0);
        // Unlike the ratios, the rates are given no maximum.
        out.add(
            ReadingKey::named("remote.", name, ".rx"),
            [&] { return name + QStringLiteral(" download"); }, host.rxBytesPerSecond,
            ReadingUnit::BytesPerSecond);
        out.add(
            ReadingKey::named("remote.", name, ".tx"),
            [&] { return name + QStringLiteral(" upload"); }, host.txBytesPerSecond,
            ReadingUnit::BytesPerSecond);
    }
}

} // namespace velto::RemoteReadingList
