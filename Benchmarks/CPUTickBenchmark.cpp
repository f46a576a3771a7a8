// What one CPU sample costs against the floor under it: opening, reading and closing
// /proc/stat, which the kernel fills in on every read. Prints the ratio of the medians
// on its own line.
#include "CPUCore/CPUMetricsSource.h"
#include "Support/BareFileRead.h"
#include "Support/RatioRun.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

constexpr const char* kBare = "BM_BareProcStatRead";
constexpr const char* kTick = "BM_CPUMetricsTick";
// The ratio compares medians, which a busy machine disturbs far less than single runs.
constexpr int kRepetitions = 5;

void BM_BareProcStatRead(benchmark::State& state) {
    velto::bench::bareFileReads(state, "/proc/stat");
}
BENCHMARK(BM_BareProcStatRead)->Repetitions(kRepetitions);

// One timer tick of a running source: read, parse, compare with the previous reading
// and publish the snapshot.
void BM_CPUMetricsTick(benchmark::State& state) {
    velto::CPUMetricsSource source;
    // Never fires within the run: the benchmark drives the ticks.
    source.start(3600.0);
    source.tick();
    source.tick();
    if (!source.latest()) {
        state.SkipWithError("/proc/stat unreadable or not understood");
        return;
    }
    for (auto _ : state) {
        source.tick();
        benchmark::DoNotOptimize(source.latest());
    }
}
BENCHMARK(BM_CPUMetricsTick)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    // The source's timer needs the main thread's event loop to exist, not to run.
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatio(argc, argv, kTick, kBare,
                                          "cpu tick / bare /proc/stat read");
}
