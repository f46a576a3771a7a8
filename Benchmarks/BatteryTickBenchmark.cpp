// What one battery sample costs against the floor under it: reading each battery file the
// gauge reads once from files already open, as the source keeps them. The kernel's files
// of a ThinkPad with two batteries, from the tests' fixtures (a machine with a battery of
// its own would not give the same figures twice). Prints the ratio of the medians on its
// own line.
#include "BatteryCore/BatteryMetricsSource.h"
#include "BatteryCore/PowerSupplyRules.h"
#include "Support/BareFileRead.h"
#include "Support/RatioRun.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBare = "BM_BareBatteryFileReads";
constexpr const char* kTick = "BM_BatteryMetricsTick";
constexpr int kRepetitions = 5;

// Every attribute file of both batteries that exists, opened once.
std::vector<int> openFiles() {
    std::vector<int> fds;
    for (const char* battery : {"BAT0", "BAT1"}) {
        const std::string folder =
            std::string(VELTO_POWER_SUPPLY_FIXTURE) + "/sys/class/power_supply/" + battery + '/';
        for (const char* file : velto::PowerSupplyRules::kAttributeFiles) {
            const int fd = ::open((folder + file).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                fds.push_back(fd);
            }
        }
    }
    return fds;
}

void BM_BareBatteryFileReads(benchmark::State& state) {
    velto::bench::keptFileReads(state, openFiles(), "no battery files");
}
BENCHMARK(BM_BareBatteryFileReads)->Repetitions(kRepetitions);

// One timer tick of a running source without UPower: read every file, parse, combine the
// two batteries and publish, with the folder's walk every 300 ticks as it comes.
void BM_BatteryMetricsTick(benchmark::State& state) {
    velto::BatteryMetricsSource source(VELTO_POWER_SUPPLY_FIXTURE,
                                       velto::BatteryMetricsSource::Service::None);
    source.start(3600.0); // never fires within the run; start() reads once
    if (!source.latest() || source.latest()->batteries.size() != 2) {
        state.SkipWithError("the two batteries were not read");
        return;
    }
    for (auto _ : state) {
        source.tick();
        benchmark::DoNotOptimize(source.latest());
    }
}
BENCHMARK(BM_BatteryMetricsTick)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatio(argc, argv, kTick, kBare,
                                          "battery tick / bare battery file reads");
}
