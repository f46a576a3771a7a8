/*
 * Turns two readings of DRM clients into a load per device. engineShare measures one client's use
 * of one engine from how far its counters grew. byDevice adds these shares up per device and
 * engine name over all clients, divides each sum by the engine's capacity and caps it at 1. Each
 * device keeps its busiest engine. Every lookup is a linear search, so neither list needs to be in
 * any order.
 */
#include "ProcessCore/DrmEngineLoad.h"

#include <algorithm>

namespace velto::DrmEngineLoad {
namespace {

// A counter that went down gives 0 instead of wrapping around as an unsigned difference.
std::uint64_t growth(std::uint64_t then, std::uint64_t now) {
    return now > then ? now - then : 0;
}

// One engine of one device, with the share of it that the clients took so far.
struct EngineSum {
    // Points into the strings of byDevice's current list, so these are valid only while that call
    // runs.
    const std::string* device;
    const std::string* engine;
    std::uint32_t capacity;
    double share;
};

} // namespace

std::optional<double> engineShare(const DrmEngineUse& then, const DrmEngineUse& now,
                                  std::uint64_t elapsedNanoseconds) {
    // Cycles are used only where both readings have both cycle counters. E.g. cycles 500 to 800
    // against a clock going from 1000 to 2000 give 300 / 1000 = 0.3.
    if (now.countsCycles() && then.countsCycles()) {
        const std::uint64_t clock = growth(then.totalCycles, now.totalCycles);
        if (clock == 0) {
            return std::nullopt;
        }
        return static_cast<double>(growth(then.cycles, now.cycles)) / static_cast<double>(clock);
    }
    // E.g. busy time growing by 2 ms over 10 ms elapsed gives 0.2; an elapsed time of 0 gives no
    // share rather than a division by zero.
    if (now.hasBusyTime && then.hasBusyTime && elapsedNanoseconds != 0) {
        return static_cast<double>(growth(then.busyNanoseconds, now.busyNanoseconds)) /
               static_cast<double>(elapsedNanoseconds);
    }
    return std::nullopt;
}

std::vector<DeviceLoad> byDevice(const std::vector<DrmClient>& previous,
                                 const std::vector<DrmClient>& current,
                                 std::uint64_t elapsedNanoseconds) {
    std::vector<DeviceLoad> devices;
    std::vector<EngineSum> engines;
    for (const DrmClient& client : current) {
        // Every device of current gets an entry at 0, even when none of its clients has a previous
        // reading.
        if (std::none_of(devices.begin(), devices.end(), [&](const DeviceLoad& known) {
                return known.device == client.key.device;
            })) {
            devices.push_back({client.key.device, 0.0});
        }
        const auto then = std::find_if(previous.begin(), previous.end(),
                                       [&](const DrmClient& c) { return c.key == client.key; });
        if (then == previous.end()) {
            continue;
        }
        for (const DrmEngineUse& engine : client.engines) {
            const auto before =
                std::find_if(then->engines.begin(), then->engines.end(),
                             [&](const DrmEngineUse& e) { return e.name == engine.name; });
            // An engine with no counter in the previous reading has no baseline and adds nothing.
            const std::optional<double> share =
                before == then->engines.end() ? std::nullopt
                                              : engineShare(*before, engine, elapsedNanoseconds);
            if (!share) {
                continue;
            }
            const auto same = std::find_if(engines.begin(), engines.end(), [&](const EngineSum& e) {
                return *e.device == client.key.device && *e.engine == engine.name;
            });
            if (same == engines.end()) {
                // Starts at the first client's capacity; later clients only raise it to the
                // largest one reported.
                engines.push_back({&client.key.device, &engine.name, engine.capacity, *share});
            } else {
                same->capacity = std::max(same->capacity, engine.capacity);
                same->share += *share;
            }
        }
    }
    for (const EngineSum& engine : engines) {
        // The search always finds a device, since each engine's device was added from current
        // above.
        DeviceLoad& device =
            *std::find_if(devices.begin(), devices.end(),
                          [&](const DeviceLoad& d) { return d.device == *engine.device; });
        // E.g. two clients with shares 0.6 and 0.8 on an engine of capacity 2 give 1.4 / 2 = 0.7;
        // a lone share of 1.3 at capacity 1 is capped at 1.
        device.busy = std::max(device.busy, std::min(1.0, engine.share / engine.capacity));
    }
    return devices;
}

} // namespace velto::DrmEngineLoad
