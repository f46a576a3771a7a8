#pragma once

#include "NetworkCore/InterfaceState.h"
#include "NetworkCore/NetworkSnapshot.h"

#include <VeltoPluginKit/SampledMetricsSource.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto {

class RepeatingTimer;

/**
 * Samples the interface counters on a main-loop timer and publishes the rates since
 * the previous reading as latest(), with the local address and the public one. A
 * second timer looks the public address up every 300 seconds while sampling, unless
 * lookups are switched off. Shared by the network widget and its views.
 *
 * Rates are divided by the time that passed on a monotonic clock, so a step of the
 * wall clock never shows as traffic; snapshots are stamped with wall-clock time.
 */
class NetworkMetricsSource : public SampledMetricsSource<NetworkSnapshot> {
    Q_OBJECT
public:
    using LookupCompletion = std::function<void(std::optional<std::string>)>;

    /// Where the source gets its readings, its times and its public address from. The
    /// interface state comes from a routing socket, not from files under a root folder,
    /// so tests give it, and the clocks and the lookup, as functions; each one left
    /// empty is the system's.
    struct Seams {
        std::function<InterfaceState()> readState;
        std::function<std::chrono::steady_clock::time_point()> monotonicNow;
        std::function<NetworkSnapshot::Clock::time_point()> wallNow;
        /// Starts one lookup and calls the completion on the main thread when it ends.
        std::function<void(LookupCompletion)> lookUpPublicIP;
    };

    static constexpr double kPublicIPInterval = 300.0;

    /// By default the system's interfaces, the system clocks and the public echo services.
    explicit NetworkMetricsSource(Seams seams = {});
    ~NetworkMetricsSource() override;

    // start() reads the baseline at once, so the first snapshot comes one interval
    // later. A public-IP timer already running keeps its schedule; otherwise one starts
    // with a lookup at once, if lookups are on. stop() stops both timers and forgets
    // the baseline; latest() stays as it is.

    /// Switching off stops the public-IP timer, forgets the address and re-publishes
    /// latest() without it; switching on while sampling starts the timer and a lookup.
    void setPublicIPLookupEnabled(bool enabled);
    /// A lookup now, unless lookups are off or one is in flight.
    void refreshPublicIPNow();

    bool publicIPLookupEnabled() const { return m_publicIPLookupEnabled; }
    /// The timer that looks the public address up every kPublicIPInterval seconds;
    /// null while there is none.
    const RepeatingTimer* publicIPTimer() const { return m_publicIPTimer.get(); }

private:
    void sample() override;
    void runEnded() override;
    void runStarted() override;
    void stopped() override;
    void restartPublicIPTimerIfEnabled();
    /// One lookup, unless one is in flight: what the public-IP timer runs.
    void fetchPublicIP();
    void lookupFinished(std::optional<std::string> address);
    void republishPublicIP();

    Seams m_seams;

    bool m_publicIPLookupEnabled = true;
    std::unique_ptr<RepeatingTimer> m_publicIPTimer;
    std::optional<std::vector<InterfaceCounters>> m_previousCounters;
    std::optional<std::chrono::steady_clock::time_point> m_previousTimestamp;
    std::optional<std::string> m_currentPublicIP;
    bool m_isFetchingPublicIP = false;
};

} // namespace velto
