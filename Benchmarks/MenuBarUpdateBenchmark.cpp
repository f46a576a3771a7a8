// One menu-bar update — a changed CPU reading, its text relaid and the item
// redrawn — against the CPU metrics tick alone, from the same in-memory
// proc/stat text, written before each tick, so that every tick really changes the
// reading; and the same where each reading crosses a load level, so that the symbol
// changes colour too.

#include "Support/RatioRun.h"
#include "Support/SwingingCPU.h"

#include <CPUCore/CPUMenuBarView.h>
#include <CPUCore/CPUMetricsSource.h>
#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

constexpr const char* kTick = "BM_CPUTick";
constexpr const char* kUpdate = "BM_MenuBarUpdate";
constexpr const char* kRecolour = "BM_MenuBarUpdateAcrossLevels";

BENCHMARK(velto::bench::cpuTickFromSwingingStat)->Name(kTick)->Repetitions(5);

void updateMenuBar(benchmark::State& state, velto::bench::StatFolder& stat) {
    auto source = std::make_shared<velto::CPUMetricsSource>(stat.root());
    source->start(3600.0);
    velto::CPUMenuBarView view(source);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        stat.advance();
        source->tick();
        // The view hears of the change on the next turn of the loop, then paints.
        QCoreApplication::processEvents();
        view.repaint();
    }
}

void BM_MenuBarUpdate(benchmark::State& state) {
    updateMenuBar(state, *velto::bench::swingingStat());
}
BENCHMARK(BM_MenuBarUpdate)->Repetitions(5);

void BM_MenuBarUpdateAcrossLevels(benchmark::State& state) {
    // 20 % and 95 % in turn: the normal and the critical colour.
    velto::bench::StatFolder stat([](unsigned long long n) { return n % 2 == 0 ? 20ULL : 95ULL; });
    updateMenuBar(state, stat);
}
BENCHMARK(BM_MenuBarUpdateAcrossLevels)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return velto::bench::runAndPrintRatios(
        argc, argv, kTick,
        {{kUpdate, "menu-bar update (tick, relayout, redraw) / cpu tick"},
         {kRecolour, "menu-bar update across load levels (and the symbol recoloured) / cpu tick"}});
}
