// One tick of the host's reading history, the readings of the four built-in gauges on
// a machine with 8 cores and 2 links (30 keys), against the floor of appending the same
// samples straight into rings already at hand: what finding each reading's ring costs.

#include "Support/RatioRun.h"

#include <Readings/ReadingHistory.h>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// The floor benchmark's name. main passes it after kRecord, so the printed ratio is the history's
// median over this one, as its label reads.
constexpr const char* kBare = "BM_BareRingAppends";
constexpr const char* kRecord = "BM_HistoryRecord";

struct Gauge {
    QString owner;
    velto::ReadingList readings;
};

// Every reading holds 0.5, and only keys and owners differ. Both benchmarks therefore append
// identical values, and what separates them is how each sample reaches its ring.
std::vector<Gauge> builtInGauges() {
    const auto make = [](const QString& key) {
        velto::Reading reading;
        reading.key = key;
        reading.value = 0.5;
        return reading;
    };
    // Four gauges with 9 CPU, 6 RAM, 2 GPU and 14 network readings (rx and tx, each a total plus
    // six links).
    std::vector<Gauge> gauges(4);
    gauges[0].owner = QStringLiteral("cpu");
    gauges[0].readings.push_back(make(QStringLiteral("cpu.total")));
    for (int core = 0; core < 8; ++core)
        gauges[0].readings.push_back(make(QStringLiteral("cpu.core.%1").arg(core)));
    gauges[1].owner = QStringLiteral("ram");
    for (const char* part : {"used", "app", "wired", "compressed", "cached", "free"})
        gauges[1].readings.push_back(make(QStringLiteral("ram.") + QLatin1String(part)));
    gauges[2].owner = QStringLiteral("gpu");
    gauges[2].readings.push_back(make(QStringLiteral("gpu.utilization")));
    gauges[2].readings.push_back(make(QStringLiteral("gpu.0.utilization")));
    gauges[3].owner = QStringLiteral("network");
    for (const char* direction : {"rx", "tx"}) {
        gauges[3].readings.push_back(make(QStringLiteral("network.") + QLatin1String(direction)));
        for (const char* link : {"eth0", "wlan0", "lo", "docker0", "veth1", "tun0"})
            gauges[3].readings.push_back(make(QStringLiteral("network.%1.%2")
                                                  .arg(QLatin1String(direction))
                                                  .arg(QLatin1String(link))));
    }
    return gauges;
}

void BM_HistoryRecord(benchmark::State& state) {
    const std::vector<Gauge> gauges = builtInGauges();
    velto::ReadingHistory history;
    double time = 0.0;
    // Time moves one second per iteration, so each record call carries a newer timestamp than the
    // one before.
    for (auto _ : state) {
        time += 1.0;
        // Each gauge is recorded under its own owner, one call per gauge, as a tick hands them
        // over.
        for (const Gauge& gauge : gauges)
            history.record(gauge.readings, time, gauge.owner);
        benchmark::DoNotOptimize(history);
    }
}
BENCHMARK(BM_HistoryRecord)->Repetitions(5);

void BM_BareRingAppends(benchmark::State& state) {
    const std::vector<Gauge> gauges = builtInGauges();
    // One vector of rings per gauge, sized to its reading count, so rings[g][r] pairs with
    // gauges[g].readings[r] by index alone. That is the lookup-free floor.
    std::vector<std::vector<velto::HistoryRing>> rings;
    for (const Gauge& gauge : gauges)
        rings.emplace_back(gauge.readings.size());
    double time = 0.0;
    // The same ring is appended to on every iteration, with a timestamp one second newer each
    // time, as in BM_HistoryRecord.
    for (auto _ : state) {
        time += 1.0;
        for (std::size_t g = 0; g < gauges.size(); ++g)
            for (std::size_t r = 0; r < gauges[g].readings.size(); ++r)
                rings[g][r].append({time, gauges[g].readings[r].value});
        benchmark::DoNotOptimize(rings);
    }
}
BENCHMARK(BM_BareRingAppends)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runAndPrintRatio(argc, argv, kRecord, kBare,
                                          "history of one tick (30 readings) / bare ring appends");
}
