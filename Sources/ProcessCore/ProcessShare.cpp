#include "ProcessCore/ProcessShare.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace velto::ProcessShare {
namespace {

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
// mends an inversion of the plain order, so the passes end.
std::vector<ProcessKey> stableTop(const std::vector<ProcessShareRow>& rows,
                                  const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                  Hysteresis hysteresis,
                                  const std::function<double(const ProcessShareRow&)>& valueOf) {
    std::vector<Ranked> kept;
    std::vector<Ranked> others;
    others.reserve(rows.size());
    for (const ProcessShareRow& row : rows) {
        others.push_back({keyOf(row.sample), valueOf(row)});
    }
    for (const ProcessKey& key : previousOrder) {
        const auto found = std::find_if(others.begin(), others.end(),
                                        [&](const Ranked& ranked) { return ranked.key == key; });
        if (found != others.end()) {
            kept.push_back(*found);
            others.erase(found);
        }
    }
    const auto byValue = [](const Ranked& a, const Ranked& b) {
        return a.value != b.value ? a.value > b.value : keyLess(a.key, b.key);
    };
    // Below the count-th of the others none can reach the list.
    const std::size_t candidates = std::min(count, others.size());
    std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(candidates),
                      others.end(), byValue);
    others.resize(candidates);
    kept.insert(kept.end(), others.begin(), others.end());

    const auto passes = [&](const Ranked& below, const Ranked& above) {
        return below.value > above.value * (1.0 + hysteresis.relative) + hysteresis.absolute;
    };
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            if (passes(kept[i], kept[i - 1])) {
                std::swap(kept[i], kept[i - 1]);
                moved = true;
            }
        }
    }
    std::vector<ProcessKey> order;
    for (std::size_t i = 0; i < kept.size() && i < count; ++i) {
        order.push_back(kept[i].key);
    }
    return order;
}

} // namespace

std::vector<ProcessShareRow> compute(const std::vector<ProcessSample>& previous,
                                     const std::vector<ProcessSample>& current,
                                     std::uint64_t elapsedTicks) {
    std::vector<const ProcessSample*> before;
    before.reserve(previous.size());
    for (const ProcessSample& sample : previous) {
        before.push_back(&sample);
    }
    std::sort(before.begin(), before.end(), [](const ProcessSample* a, const ProcessSample* b) {
        return keyLess(keyOf(*a), keyOf(*b));
    });

    std::vector<ProcessShareRow> rows;
    rows.reserve(current.size());
    for (const ProcessSample& sample : current) {
        ProcessShareRow row{sample, std::nullopt};
        const ProcessKey key = keyOf(sample);
        const auto found = std::lower_bound(
            before.begin(), before.end(), key,
            [](const ProcessSample* a, const ProcessKey& k) { return keyLess(keyOf(*a), k); });
        if (elapsedTicks != 0 && found != before.end() && keyOf(**found) == key) {
            const std::uint64_t then = (*found)->cpuTicks;
            const std::uint64_t delta = sample.cpuTicks > then ? sample.cpuTicks - then : 0;
            row.share = static_cast<double>(delta) / static_cast<double>(elapsedTicks);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ProcessKey> topByShare(const std::vector<ProcessShareRow>& rows,
                                   const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                   Hysteresis hysteresis) {
    return stableTop(rows, previousOrder, count, hysteresis,
                     [](const ProcessShareRow& row) { return row.share.value_or(0.0); });
}

std::vector<ProcessKey> topByMemory(const std::vector<ProcessShareRow>& rows,
                                    const std::vector<ProcessKey>& previousOrder, std::size_t count,
                                    Hysteresis hysteresis) {
    return stableTop(rows, previousOrder, count, hysteresis, [](const ProcessShareRow& row) {
        return static_cast<double>(row.sample.residentBytes);
    });
}

} // namespace velto::ProcessShare
