/*
 * Turns two walks' samples into per-process CPU and GPU shares, then picks the processes to list
 * by CPU, memory or GPU in an order that does not jitter from reading to reading. rowsOf sorts the
 * previous samples by (pid, start time) once and finds each current process's earlier sample by
 * binary search. A process missing from the previous walk, a reused pid included, therefore keeps
 * both shares absent. The three top functions differ only in the value they give stableTop for
 * each row, and each expects as previousOrder the list its own previous call returned.
 */
#include "ProcessCore/ProcessShare.h"

#include "ProcessCore/DrmEngineLoad.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace velto::ProcessShare {
namespace {

// Orders by pid, then start time; sortedByKey and findSample must both use it, or the binary
// search misses.
bool keyLess(const ProcessKey& a, const ProcessKey& b) {
    return a.pid != b.pid ? a.pid < b.pid : a.startTime < b.startTime;
}

ProcessKey keyOf(const ProcessSample& sample) {
    return {sample.pid, sample.startTime};
}

struct Ranked {
    ProcessKey key;
    double value;
};

// The previous order's rows still present, in that order, then the best of the others;
// then a row moves above the one over it only when it passes it by the margin. Each move
// mends an inversion of the plain order, so the passes end. Rows without a value are not
// listed.
std::vector<ProcessKey>
stableTop(const std::vector<ProcessShareRow>& rows, const std::vector<ProcessKey>& previousOrder,
          std::size_t count, Hysteresis hysteresis,
          const std::function<std::optional<double>(const ProcessShareRow&)>& valueOf) {
    // Only rows that valueOf gives a value enter others; the rest can appear in no list.
    std::vector<Ranked> kept;
    std::vector<Ranked> others;
    others.reserve(rows.size());
    for (const ProcessShareRow& row : rows) {
        if (const std::optional<double> value = valueOf(row)) {
            others.push_back({keyOf(row.sample), *value});
        }
    }
    // A key whose process ended or lost its value is dropped here. A key repeated in previousOrder
    // finds nothing the second time, since the first find took it out.
    for (const ProcessKey& key : previousOrder) {
        const auto found = std::find_if(others.begin(), others.end(),
                                        [&](const Ranked& ranked) { return ranked.key == key; });
        if (found != others.end()) {
            kept.push_back(*found);
            others.erase(found);
        }
    }
    // Largest value first; equal values fall back to key order, so the pick among ties does not
    // depend on row order.
    const auto byValue = [](const Ranked& a, const Ranked& b) {
        return a.value != b.value ? a.value > b.value : keyLess(a.key, b.key);
    };
    // Below the count-th of the others none can reach the list.
    const std::size_t candidates = std::min(count, others.size());
    // With count 0 no newcomer is picked. Cutting others to count can leave kept longer than count
    // until the end.
    std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(candidates),
                      others.end(), byValue);
    others.resize(candidates);
    kept.insert(kept.end(), others.begin(), others.end());

    // With kShareHysteresis a row under one at 0.20 must exceed 0.20 × 1.1 + 0.005 = 0.225; with
    // kMemoryHysteresis a row under one at 100 MiB must exceed 106 MiB.
    const auto passes = [&](const Ranked& below, const Ranked& above) {
        return below.value > above.value * (1.0 + hysteresis.relative) + hysteresis.absolute;
    };
    // A row that passes the one above it climbs one place per pass, so passes repeat until one
    // moves nothing.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            if (passes(kept[i], kept[i - 1])) {
                std::swap(kept[i], kept[i - 1]);
                moved = true;
            }
        }
    }
    // Cut to count only after the moves: a newcomer below the kept rows enters only by passing one
    // of them, which pushes the last one out.
    std::vector<ProcessKey> order;
    for (std::size_t i = 0; i < kept.size() && i < count; ++i) {
        order.push_back(kept[i].key);
    }
    return order;
}

} // namespace

namespace {

// Sorted pointers into @p previous, for finding each current process's earlier sample.
std::vector<const ProcessSample*> sortedByKey(const std::vector<ProcessSample>& previous) {
    std::vector<const ProcessSample*> before;
    before.reserve(previous.size());
    for (const ProcessSample& sample : previous) {
        before.push_back(&sample);
    }
    std::sort(before.begin(), before.end(), [](const ProcessSample* a, const ProcessSample* b) {
        return keyLess(keyOf(*a), keyOf(*b));
    });
    return before;
}

const ProcessSample* findSample(const std::vector<const ProcessSample*>& before,
                                const ProcessKey& key) {
    const auto found = std::lower_bound(
        before.begin(), before.end(), key,
        [](const ProcessSample* a, const ProcessKey& k) { return keyLess(keyOf(*a), k); });
    // lower_bound gives the first key not below the one sought, which is a later process when that
    // one is absent, hence the equality check.
    return found != before.end() && keyOf(**found) == key ? *found : nullptr;
}

std::uint64_t growth(std::uint64_t then, std::uint64_t now) {
    return now > then ? now - then : 0;
}

} // namespace

// When byDevice lists no device the result is 0, not absent, since busiest starts there.
std::optional<double> gpuShare(const ProcessSample& previous, const ProcessSample& current,
                               std::uint64_t elapsedNanoseconds) {
    if (elapsedNanoseconds == 0 || !previous.gpuClientsRead || !current.gpuClientsRead ||
        keyOf(previous) != keyOf(current)) {
        return std::nullopt;
    }
    // The busiest engine of the devices the process uses.
    double busiest = 0.0;
    for (const DrmEngineLoad::DeviceLoad& device :
         DrmEngineLoad::byDevice(previous.gpuClients, current.gpuClients, elapsedNanoseconds)) {
        busiest = std::max(busiest, device.busy);
    }
    return busiest;
}

namespace {

// Example: a process at 500 ticks then 530, over elapsedTicks 400 (four processors for one second
// at 100 ticks a second), gets share 0.075.
std::vector<ProcessShareRow> rowsOf(const std::vector<ProcessSample>& previous,
                                    const std::vector<ProcessSample>& current,
                                    std::uint64_t elapsedTicks,
                                    std::optional<std::uint64_t> elapsedNanoseconds) {
    const std::vector<const ProcessSample*> before = sortedByKey(previous);
    std::vector<ProcessShareRow> rows;
    rows.reserve(current.size());
    for (const ProcessSample& sample : current) {
        // Both shares start absent and stay so for a process the previous walk did not have.
        ProcessShareRow row{sample, std::nullopt, std::nullopt};
        if (const ProcessSample* then = findSample(before, keyOf(sample))) {
            if (elapsedTicks != 0) {
                row.share = static_cast<double>(growth(then->cpuTicks, sample.cpuTicks)) /
                            static_cast<double>(elapsedTicks);
            }
            // Absent only from the three-argument compute, which leaves every gpuShare absent.
            if (elapsedNanoseconds) {
                row.gpuShare = gpuShare(*then, sample, *elapsedNanoseconds);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<ProcessShareRow> compute(const std::vector<ProcessSample>& previous,
                                     const std::vector<ProcessSample>& current,
                                     std::uint64_t elapsedTicks) {
    return rowsOf(previous, current, elapsedTicks, std::nullopt);
}

std::vector<ProcessShareRow> compute(const std::vector<ProcessSample>& previous,
                                     const std::vector<ProcessSample>& current,
                                     std::uint64_t elapsedTicks, std::uint64_t elapsedNanoseconds) {
    return rowsOf(previous, current, elapsedTicks, elapsedNanoseconds);
}

std::vector<ProcessKey> topByShare(const std::vector<ProcessShareRow>& rows,
                                   const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                   Hysteresis hysteresis) {
    return stableTop(rows, previousOrder, count, hysteresis,
                     [](const ProcessShareRow& row) -> std::optional<double> {
                         // Every row takes part; a process new to this walk ranks at 0.
                         return row.share.value_or(0.0);
                     });
}

std::vector<ProcessKey> topByMemory(const std::vector<ProcessShareRow>& rows,
                                    const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                    Hysteresis hysteresis) {
    return stableTop(rows, previousOrder, count, hysteresis,
                     [](const ProcessShareRow& row) -> std::optional<double> {
                         // Resident bytes are always known, so every row takes part.
                         return static_cast<double>(row.sample.residentBytes);
                     });
}

std::vector<ProcessKey> topByGpu(const std::vector<ProcessShareRow>& rows,
                                 const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                 Hysteresis hysteresis) {
    return stableTop(rows, previousOrder, count, hysteresis,
                     [](const ProcessShareRow& row) -> std::optional<double> {
                         // No clients also covers a sample whose clients were not read, since the
                         // walk clears them then; such rows are left out.
                         if (row.sample.gpuClients.empty()) {
                             return std::nullopt;
                         }
                         return row.gpuShare.value_or(0.0);
                     });
}

} // namespace velto::ProcessShare
