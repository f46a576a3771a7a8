// What one sensors sample costs against the floor under it: reading every temperature
// and fan input once from files already open, as the source keeps them. Reads the
// machine's own hwmon devices, or a laptop's tree from the tests' fixtures on a machine
// without any. Prints the ratio of the medians on its own line.
#include "SensorsCore/SensorsMetricsSource.h"
#include "Support/BareFileRead.h"
#include "Support/RatioRun.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBare = "BM_BareHwmonInputReads";
constexpr const char* kTick = "BM_SensorsMetricsTick";
constexpr int kRepetitions = 5;

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            found.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return found;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The root the run reads: this machine where it has hwmon devices, else the fixture.
const std::string& root() {
    static const std::string folder = [] {
        for (const std::string& name : names("/sys/class/hwmon")) {
            if (name.rfind("hwmon", 0) == 0) {
                return std::string("/");
            }
        }
        return std::string(VELTO_HWMON_FIXTURE);
    }();
    return folder;
}

// Every tempN_input and fanN_input of every device with a name, opened once.
std::vector<int> openInputs() {
    std::vector<int> fds;
    const std::string hwmon = root() + "/sys/class/hwmon/";
    for (const std::string& device : names(hwmon)) {
        if (device.rfind("hwmon", 0) != 0 || ::access((hwmon + device + "/name").c_str(), R_OK)) {
            continue;
        }
        for (const std::string& file : names(hwmon + device)) {
            if ((file.rfind("temp", 0) == 0 || file.rfind("fan", 0) == 0) &&
                endsWith(file, "_input")) {
                const int fd = ::open((hwmon + device + '/' + file).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    fds.push_back(fd);
                }
            }
        }
    }
    return fds;
}

void BM_BareHwmonInputReads(benchmark::State& state) {
    velto::bench::keptFileReads(state, openInputs(), "no hwmon inputs");
}
BENCHMARK(BM_BareHwmonInputReads)->Repetitions(kRepetitions);

// One timer tick of a running source: read every input, parse, pick the headline and
// publish, with the folder's walk every sixty ticks as it comes.
void BM_SensorsMetricsTick(benchmark::State& state) {
    velto::SensorsMetricsSource source(root());
    source.start(3600.0); // never fires within the run; start() reads once
    if (!source.latest() || source.latest()->chips.empty()) {
        state.SkipWithError("no sensors read");
        return;
    }
    for (auto _ : state) {
        source.tick();
        benchmark::DoNotOptimize(source.latest());
    }
}
BENCHMARK(BM_SensorsMetricsTick)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("hwmon root: %s\n", root().c_str());
    return velto::bench::runAndPrintRatio(argc, argv, kTick, kBare,
                                          "sensors tick / bare hwmon input reads");
}
