#pragma once

#include <QString>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace velto {

/// One target of the Prometheus server, by its instance label ("build:9100").
struct RemoteHost {
    QString instance;
    /// Whether the server's last scrape of it succeeded.
    bool up = false;
    /// CPU busy share and memory used share, 0 to 1; NaN while unknown (or down).
    double cpu = std::numeric_limits<double>::quiet_NaN();
    double memory = std::numeric_limits<double>::quiet_NaN();
    /// Bytes per second received and sent over every interface but loopback; NaN while unknown.
    double rxBytesPerSecond = std::numeric_limits<double>::quiet_NaN();
    double txBytesPerSecond = std::numeric_limits<double>::quiet_NaN();

    friend bool operator==(const RemoteHost&, const RemoteHost&) = default;
};

/// What the remote gauge knows after its last refresh.
struct RemoteSnapshot {
    enum class State {
        /// No server is set: the gauge asks nobody.
        NotConfigured,
        /// The server answered; @ref hosts is its list.
        Answered,
        /// The last refresh failed; @ref failure says why, and no host is known now.
        Failed,
    };

    State state = State::NotConfigured;
    /// By instance; at most RemoteAnswerRules::kMaxHosts of them.
    std::vector<RemoteHost> hosts;
    /// Hosts the answer listed beyond those kept.
    std::size_t hostsNotShown = 0;
    /// One line for people, with State::Failed.
    QString failure;

    std::size_t hostsUp() const {
        std::size_t up = 0;
        for (const RemoteHost& host : hosts)
            up += host.up ? 1 : 0;
        return up;
    }
    /// The host up with the highest known CPU share; absent when none has one.
    std::optional<std::size_t> busiest() const {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const double cpu = hosts[i].cpu;
            if (hosts[i].up && cpu == cpu && (!best || cpu > hosts[*best].cpu))
                best = i;
        }
        return best;
    }

    friend bool operator==(const RemoteSnapshot&, const RemoteSnapshot&) = default;
};

} // namespace velto
