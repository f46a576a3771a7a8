/*
 * Turns successive interface-counter readings into rates and publishes them as snapshots, while a
 * separate repeating timer looks up the public address and re-publishes the latest snapshot with
 * it. Every outside dependency goes through m_seams, which the constructor fills with system
 * defaults where the caller left a slot empty. The base class drives the hooks: runStarted starts
 * the public-IP timer, runEnded drops the baseline so a new run starts fresh, and stopped cancels
 * the timer. m_isFetchingPublicIP keeps at most one lookup in flight. lookupFinished discards
 * answers that arrive after the source has stopped or lookups were switched off.
 */
#include "NetworkCore/NetworkMetricsSource.h"

#include "NetworkCore/IPAddressParser.h"
#include "NetworkCore/NetlinkInterfaces.h"
#include "NetworkCore/PublicIPFetcher.h"
#include "NetworkCore/ThroughputCalculator.h"

#include <QPointer>
#include <VeltoPluginKit/RepeatingTimer.h>
#include <utility>

namespace velto {

NetworkMetricsSource::NetworkMetricsSource(Seams seams)
    : SampledMetricsSource(FirstReading::AtStart), m_seams(std::move(seams)) {
    if (!m_seams.readState) {
        // One routing socket for the source's life; where the kernel refuses it, the
        // interface list, read afresh on each tick.
        m_seams.readState = [reader = std::make_shared<NetlinkInterfaceReader>()] {
            if (std::optional<InterfaceState> state = reader->read()) {
                return std::move(*state);
            }
            return IPAddressParser::readCurrentState();
        };
    }
    if (!m_seams.monotonicNow) {
        m_seams.monotonicNow = [] { return std::chrono::steady_clock::now(); };
    }
    if (!m_seams.wallNow) {
        m_seams.wallNow = [] { return NetworkSnapshot::Clock::now(); };
    }
    if (!m_seams.lookUpPublicIP) {
        // Lookups are children of the source, so a lookup in flight ends with it.
        m_seams.lookUpPublicIP = [this](LookupCompletion completion) {
            PublicIPFetcher::fetch(*this, PublicIPFetcher::Options{}, std::move(completion));
        };
    }
}

// The timers go with the source: neither can reach a destroyed source.
NetworkMetricsSource::~NetworkMetricsSource() = default;

// A timer that survived an earlier run keeps its schedule. Otherwise one is started, and that call
// itself does nothing while lookups are off.
void NetworkMetricsSource::runStarted() {
    if (!m_publicIPTimer) {
        restartPublicIPTimerIfEnabled();
    }
}

// Clearing both makes the first sample of the next run a baseline only, so time spent stopped
// never turns into one long interval in a rate.
void NetworkMetricsSource::runEnded() {
    m_previousCounters.reset();
    m_previousTimestamp.reset();
}

void NetworkMetricsSource::stopped() {
    if (m_publicIPTimer) {
        m_publicIPTimer->invalidate();
        m_publicIPTimer.reset();
    }
}

// Each call reads the counters once and keeps that reading as the next baseline. A snapshot is
// published only when a baseline exists, so the first call after a start only records. elapsed is
// the steady-clock gap in seconds, for example 1.5 for ticks 1500 ms apart, and is passed to the
// calculator with both readings.
void NetworkMetricsSource::sample() {
    InterfaceState state = m_seams.readState();
    const auto now = m_seams.monotonicNow();
    if (m_previousCounters && m_previousTimestamp) {
        const double elapsed = std::chrono::duration<double>(now - *m_previousTimestamp).count();
        Throughput rates =
            ThroughputCalculator::throughput(*m_previousCounters, state.counters, elapsed);
        NetworkSnapshot snapshot;
        snapshot.rxBytesPerSec = rates.rxBytesPerSec;
        snapshot.txBytesPerSec = rates.txBytesPerSec;
        snapshot.perInterface = std::move(rates.perInterface);
        snapshot.localIPv4 = state.localIPv4;
        // The last lookup's answer carries into every sampled snapshot until a new lookup or a
        // switch-off replaces it.
        snapshot.publicIP = m_currentPublicIP;
        snapshot.timestamp = m_seams.wallNow();
        publish(std::move(snapshot));
    }
    // Stored even when nothing was published, so the next tick has a baseline.
    m_previousCounters = std::move(state.counters);
    m_previousTimestamp = now;
}

// Does nothing while lookups are off or the source is not running. Otherwise it replaces any
// existing timer and looks up at once, instead of waiting out the first 300-second interval.
void NetworkMetricsSource::restartPublicIPTimerIfEnabled() {
    if (!m_publicIPLookupEnabled || !isRunning()) {
        return;
    }
    if (m_publicIPTimer) {
        m_publicIPTimer->invalidate();
    }
    m_publicIPTimer =
        RepeatingTimer::schedule(kPublicIPInterval, this, [this] { fetchPublicIP(); });
    fetchPublicIP();
}

void NetworkMetricsSource::fetchPublicIP() {
    if (m_isFetchingPublicIP) {
        return;
    }
    m_isFetchingPublicIP = true;
    // The completion holds a QPointer, so an answer arriving after the source is destroyed is
    // dropped.
    m_seams.lookUpPublicIP(
        [self = QPointer<NetworkMetricsSource>(this)](std::optional<std::string> address) {
            if (self) {
                self->lookupFinished(std::move(address));
            }
        });
}

void NetworkMetricsSource::lookupFinished(std::optional<std::string> address) {
    // Cleared before the checks below, so a later fetch is allowed even when this answer is
    // discarded.
    m_isFetchingPublicIP = false;
    // Stopped, or switched off, while the lookup ran: the answer is no longer wanted.
    if (!isRunning() || !m_publicIPLookupEnabled) {
        return;
    }
    // A failed lookup stores nullopt, which clears any earlier address.
    m_currentPublicIP = std::move(address);
    republishPublicIP();
}

void NetworkMetricsSource::republishPublicIP() {
    // With no published snapshot there is nothing to amend; the address then first appears with
    // the next sampled snapshot.
    if (!latest()) {
        return;
    }
    // Only the address and the time change, so the rates stay those of the last interval.
    NetworkSnapshot snapshot = *latest();
    snapshot.publicIP = m_currentPublicIP;
    snapshot.timestamp = m_seams.wallNow();
    publish(std::move(snapshot));
}

// There is no isRunning check here; a lookup started while stopped is discarded in lookupFinished.
void NetworkMetricsSource::refreshPublicIPNow() {
    if (!m_publicIPLookupEnabled) {
        return;
    }
    fetchPublicIP();
}

void NetworkMetricsSource::setPublicIPLookupEnabled(bool enabled) {
    if (enabled == m_publicIPLookupEnabled) {
        return;
    }
    // Reached only on a real change, and before the flag moves.
    notifyWillChange();
    m_publicIPLookupEnabled = enabled;
    if (enabled) {
        restartPublicIPTimerIfEnabled();
        return;
    }
    if (m_publicIPTimer) {
        m_publicIPTimer->invalidate();
        m_publicIPTimer.reset();
    }
    // Forgetting the address and re-publishing makes the views drop it at once, not at the next
    // sample.
    m_currentPublicIP.reset();
    republishPublicIP();
}

} // namespace velto
