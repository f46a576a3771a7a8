// The alert monitor's share of a tick: after the recorder has recorded every widget of a
// laptop with 8 cores, a discrete GPU, a battery, 8 temperature sensors and 3 file
// systems (30 readings, 15 with a default rule, rings full), the monitor's evaluation of
// each widget's readings, against one CPU tick (read, parse, compare, publish) in the
// same run. Quiet: every reading well within its thresholds. Busy: every reading beyond
// its warning threshold for the whole ring, levels raised. No notification server: only
// what the monitor itself costs is measured.
#include "ReadingGauges.h"
#include "Support/RatioRun.h"
#include "Support/SwingingCPU.h"

#include <Alerts/AlertMonitor.h>
#include <Alerts/AlertNotifier.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <Readings/ReadingRecorder.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using velto::ReadingUnit;
using velto::test::reading;
using velto::test::readingGauge;

constexpr const char* kTick = "BM_CPUTick";
constexpr const char* kQuiet = "BM_AlertMonitorQuiet";
constexpr const char* kBusy = "BM_AlertMonitorBusy";
constexpr int kRepetitions = 5;
constexpr double kGiB = 1024.0 * 1024 * 1024;

struct Laptop {
    double time = 10000.0;
    velto::ReadingRecorder recorder{[this] { return time; }};
    std::vector<std::shared_ptr<velto::test::ReadingGauge>> gauges;
};

/// The laptop's readings at @p share of their warning thresholds (beyond them above 1),
/// recorded once a second until every ring is full.
std::unique_ptr<Laptop> laptop(double share) {
    auto made = std::make_unique<Laptop>();
    velto::ReadingList cpu{reading("cpu.total", "CPU", 0.9 * share)};
    for (int core = 0; core < 8; ++core)
        cpu.push_back(reading("cpu.core.x", "Core", 0.9 * share));
    for (int core = 0; core < 8; ++core)
        cpu[1 + core].key = QStringLiteral("cpu.core.%1").arg(core);
    velto::ReadingList sensors;
    for (const char* sensor :
         {"coretemp.package", "coretemp.core0", "coretemp.core1", "coretemp.core2",
          "coretemp.core3", "nvme.composite", "amdgpu.edge", "acpitz.temp1"}) {
        sensors.push_back(
            reading("sensors.x", "Sensor", 95.0 * share, ReadingUnit::DegreesCelsius, 100.0));
        sensors.back().key = QStringLiteral("sensors.") + QLatin1String(sensor);
    }
    const double low = share > 1.0 ? 0.09 : 0.5;
    made->gauges = {
        readingGauge("cpu", std::move(cpu)),
        readingGauge("ram", {reading("ram.used", "Memory", 0.9 * share * 32 * kGiB,
                                     ReadingUnit::Bytes, 32 * kGiB),
                             reading("ram.cached", "Cached", 4 * kGiB, ReadingUnit::Bytes)}),
        readingGauge("gpu", {reading("gpu.utilization", "GPU", 0.95 * share)}),
        readingGauge("battery",
                     {reading("battery.BAT0.charge", "Battery", low),
                      reading("battery.BAT0.timeToEmpty", "Left", 3600.0, ReadingUnit::Seconds)}),
        readingGauge("sensors", std::move(sensors)),
        readingGauge("disk", {reading("disk./.used", "/", 0.95 * share),
                              reading("disk./home.used", "/home", 0.95 * share),
                              reading("disk./boot/efi.used", "/boot/efi", 0.95 * share)}),
    };
    for (const auto& gauge : made->gauges)
        made->recorder.follow(gauge);
    for (std::size_t i = 0; i < velto::HistoryRing::kCapacity; ++i) {
        made->time += 1.0;
        for (const auto& gauge : made->gauges)
            gauge->set(gauge->readings()[0].value);
        QCoreApplication::processEvents();
    }
    return made;
}

void monitorTicks(benchmark::State& state, double share) {
    const auto machine = laptop(share);
    // A bus never connected: nothing is sent, nothing waited for.
    velto::AlertNotifier notifier(QDBusConnection(QStringLiteral("velto-benchmark-no-bus")));
    velto::AlertMonitor monitor(machine->recorder, notifier);
    monitor.setEnabled(true);
    std::vector<QString> ids;
    for (const auto& gauge : machine->gauges)
        ids.push_back(gauge->id());
    for (auto _ : state) {
        // What the recorder announces after recording each widget's tick.
        for (const QString& id : ids)
            Q_EMIT machine->recorder.recorded(id);
    }
    if (monitor.level(QStringLiteral("cpu.total")) !=
        (share > 1.0 ? velto::AlertLevel::Warning : velto::AlertLevel::Normal))
        state.SkipWithError("the levels are not the ones this run is meant to measure");
}

void BM_AlertMonitorQuiet(benchmark::State& state) {
    monitorTicks(state, 0.5);
}
BENCHMARK(BM_AlertMonitorQuiet)->Repetitions(kRepetitions);

void BM_AlertMonitorBusy(benchmark::State& state) {
    monitorTicks(state, 1.02);
}
BENCHMARK(BM_AlertMonitorBusy)->Repetitions(kRepetitions);

BENCHMARK(velto::bench::cpuTickFromSwingingStat)->Name(kTick)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatios(
        argc, argv, kTick,
        {{kQuiet, "alert monitor, every widget's tick, quiet machine / cpu tick"},
         {kBusy, "alert monitor, every widget's tick, every reading high / cpu tick"}});
}
