#include "GPUCore/GPUMetricsSource.h"

#include "GPUCore/DrmStatistics.h"
#include "GPUCore/GPUCalculator.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace velto {

GPUMetricsSource::GPUMetricsSource(std::string_view rootFolder, std::string nvmlLibrary,
                                   DrmClientWalk::Clock now)
    : SampledMetricsSource(FirstReading::AtStart), m_rootFolder(rootFolder), m_drm(rootFolder),
      m_clients(rootFolder, std::move(now)), m_nvml(std::move(nvmlLibrary)) {}

// The NVIDIA library goes with its reader.
GPUMetricsSource::~GPUMetricsSource() = default;

void GPUMetricsSource::stopped() {
    m_nvml.release();
    // A restart measures from a reading of its own, not across the pause.
    m_clients.reset();
}

namespace {

bool measuredByClients(const DrmCard& card) {
    return !card.busy && DrmStatistics::printsEngineUsage(card.driver);
}

GPUAccelerator acceleratorOf(const DrmCard& card, double utilization) {
    return {card.name, utilization, card.memoryUsedBytes, card.memoryTotalBytes};
}

} // namespace

void GPUMetricsSource::addCards(GPUSnapshot& snapshot) {
    m_cards.clear();
    m_drm.read(m_cards);
    if (std::none_of(m_cards.begin(), m_cards.end(), measuredByClients)) {
        // Nothing to add up: no process is looked at. A card that comes later starts
        // from a fresh baseline.
        m_clients.reset();
        for (const DrmCard& card : m_cards) {
            if (card.busy) {
                snapshot.accelerators.push_back(acceleratorOf(card, *card.busy));
            }
        }
        return;
    }
    const DrmClientWalk::Reading& now = m_clients.read();
    const DrmClientWalk::Reading& then = m_clients.previous();
    std::vector<DrmEngineLoad::DeviceLoad> loads;
    const bool measured = now.taken && then.taken && now.time > then.time;
    if (measured) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now.time - then.time).count();
        loads =
            DrmEngineLoad::byDevice(then.clients, now.clients, static_cast<std::uint64_t>(elapsed));
    }
    for (const DrmCard& card : m_cards) {
        if (card.busy) {
            snapshot.accelerators.push_back(acceleratorOf(card, *card.busy));
        } else if (measured && measuredByClients(card)) {
            snapshot.accelerators.push_back(
                acceleratorOf(card, DrmStatistics::cardLoad(loads, card.pciAddress, card.driver)));
            snapshot.onlyOwnProcesses = snapshot.onlyOwnProcesses || now.someProcessesUnread;
        } else if (now.taken && measuredByClients(card)) {
            // Its figure comes with the next reading; until then the card is not one
            // that reports nothing.
            snapshot.measuring = true;
        }
    }
}

void GPUMetricsSource::sample() {
    GPUSnapshot snapshot;
    addCards(snapshot);
    m_nvml.read(snapshot.accelerators);
    snapshot.utilization = GPUCalculator::highest(snapshot.accelerators);
    snapshot.timestamp = GPUSnapshot::Clock::now();
    publish(std::move(snapshot));
}

} // namespace velto
