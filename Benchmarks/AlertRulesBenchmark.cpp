// Evaluating every default alert rule of a tick, each against a full ring of 600
// samples, against one CPU tick (read, parse, compare, publish) in the same run. Three
// machines' worth of rules: a quiet one, where every reading is well within its
// thresholds; a busy one, where every reading has been beyond its warning threshold for
// the whole ring and goes on being so, one new sample per tick; and the first evaluation
// of every rule against such rings (alerts just turned on), which reads every run whole.
#include "Alerts/AlertDefaults.h"
#include "Support/RatioRun.h"
#include "Support/SwingingCPU.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using velto::AlertDefaults::ReadingShape;
using velto::AlertDefaults::Scale;

constexpr const char* kTick = "BM_CPUTick";
constexpr const char* kQuiet = "BM_AlertRulesQuiet";
constexpr const char* kBusy = "BM_AlertRulesBusy";
constexpr const char* kFirst = "BM_AlertRulesFirstOverFullRuns";
constexpr int kRepetitions = 5;
constexpr double kGiB = 1024.0 * 1024 * 1024;

/// A laptop with a discrete GPU: 15 rules, the battery's with its condition.
std::vector<ReadingShape> machine() {
    std::vector<ReadingShape> readings = {
        {"cpu.total", Scale::Ratio, 1.0},
        {"ram.used", Scale::Other, 32 * kGiB},
        {"gpu.utilization", Scale::Ratio, 1.0},
        {"battery.BAT0.charge", Scale::Ratio, 1.0},
    };
    for (const char* sensor :
         {"coretemp.package", "coretemp.core0", "coretemp.core1", "coretemp.core2",
          "coretemp.core3", "nvme.composite", "amdgpu.edge", "acpitz.temp1"}) {
        readings.push_back({std::string("sensors.") + sensor, Scale::Celsius, 100.0});
    }
    for (const char* mount : {"/", "/home", "/boot/efi"}) {
        readings.push_back({std::string("disk.") + mount + ".used", Scale::Ratio, 1.0});
    }
    return readings;
}

struct Tick {
    std::vector<velto::AlertRule> rules;
    std::vector<velto::HistoryRing> rings;
    velto::HistoryRing discharging;
    std::vector<velto::AlertState> states;
    double now = 0.0;
};

/// Full rings, one sample a second up to @p now; each value at @p share of the way from
/// the calm side of the warning threshold to it (beyond it above 1).
Tick fill(double share) {
    Tick tick;
    tick.rules = velto::AlertDefaults::rulesFor(machine(), true);
    tick.rings.resize(tick.rules.size());
    tick.states.resize(tick.rules.size());
    tick.now = 10000.0;
    for (std::size_t r = 0; r < tick.rules.size(); ++r) {
        const velto::AlertRule& rule = tick.rules[r];
        const double calm = rule.direction == velto::AlertDirection::Above ? 0.0 : 1.0;
        const double value = calm + share * (rule.warning - calm);
        for (std::size_t i = velto::HistoryRing::kCapacity; i-- > 0;) {
            tick.rings[r].append({tick.now - static_cast<double>(i), value});
        }
    }
    for (std::size_t i = velto::HistoryRing::kCapacity; i-- > 0;) {
        tick.discharging.append({tick.now - static_cast<double>(i), 3600.0});
    }
    return tick;
}

/// One evaluation of every rule; @p keepState false starts each from Normal again, and
/// @p grow appends one more sample of the same value to every ring first, as a tick does.
void evaluateAll(benchmark::State& state, Tick tick, bool keepState, bool grow) {
    for (auto _ : state) {
        if (grow) {
            tick.now += 1.0;
            for (velto::HistoryRing& ring : tick.rings) {
                ring.append({tick.now, ring.newest().value});
            }
            tick.discharging.append({tick.now, 3600.0});
        }
        for (std::size_t r = 0; r < tick.rules.size(); ++r) {
            const velto::AlertRule& rule = tick.rules[r];
            const velto::HistoryRing* condition =
                rule.condition.key.empty() ? nullptr : &tick.discharging;
            const velto::AlertOutcome out =
                velto::AlertRules::evaluate(rule, keepState ? tick.states[r] : velto::AlertState{},
                                            &tick.rings[r], tick.now, condition);
            if (keepState) {
                tick.states[r] = out.state;
            }
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["rules"] = static_cast<double>(tick.rules.size());
}

void BM_AlertRulesQuiet(benchmark::State& state) {
    evaluateAll(state, fill(0.5), true, false);
}
BENCHMARK(BM_AlertRulesQuiet)->Repetitions(kRepetitions);

void BM_AlertRulesBusy(benchmark::State& state) {
    evaluateAll(state, fill(1.01), true, false);
}
BENCHMARK(BM_AlertRulesBusy)->Repetitions(kRepetitions);

void BM_AlertRulesFirstOverFullRuns(benchmark::State& state) {
    evaluateAll(state, fill(1.01), false, false);
}
BENCHMARK(BM_AlertRulesFirstOverFullRuns)->Repetitions(kRepetitions);

// One CPU tick (read, parse, compare, publish), from a proc/stat text that changes on
// every tick, as the menu-bar and tray benchmarks measure it.
BENCHMARK(velto::bench::cpuTickFromSwingingStat)->Name(kTick)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatios(
        argc, argv, kTick,
        {{kQuiet, "every default rule, quiet machine / cpu tick"},
         {kBusy, "every default rule, every reading high / cpu tick"},
         {kFirst, "first evaluation of every rule over full high rings / cpu tick"}});
}
