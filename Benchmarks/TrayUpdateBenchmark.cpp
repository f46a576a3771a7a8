// One reading change on the tray back end against the CPU metrics tick alone.
//
// Drawn from readings, as velto's own gauges are: the CPU widget (with its readings) on
// the status bar controller, in the tray — the tick, the change notice, the reading
// recorded, the picture's face compared and, where it changed, its icons drawn at every
// size, NewIcon and XAyatanaNewLabel sent on the bus. Once for a reading that swings
// between two values, once for a new value on every tick, and once for a value that
// does not change, where nothing is drawn.
//
// The fallback of a plug-in without readings: its menu-bar view in an item without a
// picture, drawn at every height and sent.
//
// The watcher is the tests' fake one, on a connection of its own in this process: run
// under dbus-run-session. The running app wakes once a second, after other processes
// have had the processor: the "cold" runs push the caches out before each tick (outside
// the timing), for the tick and for the update, as that wake finds them.

#include "Support/RatioRun.h"
#include "Support/SwingingCPU.h"

#include <CPUCore/CPUMenuBarView.h>
#include <CPUCore/CPUMetricsSource.h>
#include <CPUPlugin/CPUGaugeAdapter.h>
#include <FakeTrayWatcher.h>
#include <Host/MenuBar/ControllerOn.h>
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <Tray/StatusNotifierItem.h>
#include <Tray/TrayStatusBar.h>
#include <Tray/TrayStatusItem.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <utility>

namespace {

constexpr const char* kTick = "BM_CPUTick";
constexpr const char* kColdTick = "BM_CPUTickColdCaches";
constexpr const char* kReadings = "BM_TrayFromReadings";
constexpr const char* kReadingsNew = "BM_TrayFromReadingsNewReading";
constexpr const char* kReadingsCold = "BM_TrayFromReadingsColdCaches";
constexpr const char* kReadingsNewCold = "BM_TrayFromReadingsNewReadingColdCaches";
constexpr const char* kReadingsSameCold = "BM_TrayFromReadingsSameReadingColdCaches";
constexpr const char* kViewCold = "BM_TrayFromViewColdCaches";
constexpr const char* kViewNewCold = "BM_TrayFromViewNewReadingColdCaches";
// Each cold iteration first writes ColdCaches::kBytes: a fixed count keeps the run short.
constexpr int kColdIterations = 300;

using velto::bench::StatFolder;
using velto::platform::StatusNotifierItem;
using velto::platform::TrayStatusBar;
using velto::platform::TrayStatusItem;

template <typename Predicate> bool turnLoopUntil(Predicate predicate, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

BENCHMARK(velto::bench::cpuTickFromSwingingStat)->Name(kTick)->Repetitions(5);

BENCHMARK(velto::bench::cpuTickFromSwingingStatColdCaches)
    ->Name(kColdTick)
    ->Iterations(kColdIterations)
    ->Repetitions(5);

// A proc/stat whose busy share steps through 80 values, one per advance(): every
// tick shows a reading the tray has not had lately.
std::unique_ptr<StatFolder> steppingStat() {
    return std::make_unique<StatFolder>([](unsigned long long n) { return 10 + n % 80; });
}

// A proc/stat whose busy share stays at 1%.
std::unique_ptr<StatFolder> steadyStat() {
    return std::make_unique<StatFolder>([](unsigned long long) { return 1ULL; });
}

enum class Expect { NewIcon, Nothing };

// The loop of one run: a tick, then the loop turned until the tray has what changed.
// Without a change to wait for, the loop turns as often as the change would take
// (notice, recorder, sync), and whatever it drew is counted.
void measureTicks(benchmark::State& state, StatFolder& stat, velto::SampledSource& source,
                  TrayStatusItem& item, Expect expect, bool cold) {
    const StatusNotifierItem& exported = *item.exported();
    // The first tick only sets the baseline of the busy share.
    stat.advance();
    source.tick();
    turnLoopUntil([] { return false; }, 100);
    int unchanged = 0;
    const int drawnBefore = item.drawnCount();
    velto::bench::ColdCaches caches;
    for (auto _ : state) {
        if (cold)
            caches.evictUntimed(state);
        const int before = exported.newIconCount();
        stat.advance();
        source.tick();
        if (expect == Expect::NewIcon) {
            if (!turnLoopUntil([&] { return exported.newIconCount() != before; }, 50))
                ++unchanged;
        } else {
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
        }
    }
    state.counters["ticks_without_new_icon"] = unchanged;
    state.counters["icons_drawn"] = item.drawnCount() - drawnBefore;
}

void fromReadings(benchmark::State& state, std::unique_ptr<StatFolder> stat, Expect expect,
                  bool cold) {
    velto::test::FakeTrayWatcher watcher;
    if (!watcher.join()) {
        state.SkipWithError("no session bus, or the watcher's name is taken");
        return;
    }
    velto::test::ControllerOn<TrayStatusBar> tray(QStringLiteral("org.velto.tray-bench"),
                                                  QDBusConnection::sessionBus());
    auto source = std::make_shared<velto::CPUMetricsSource>(stat->root());
    auto widget = std::make_shared<velto::CPUGaugeAdapter>(source);
    tray.controller.present({widget});
    // Ticks come from the loop below only: the source runs, at an interval never reached.
    widget->start(3600.0);
    const auto* slot = tray.controller.slot(QStringLiteral("cpu"));
    auto* item = slot ? static_cast<TrayStatusItem*>(slot->item) : nullptr;
    if (!item || !turnLoopUntil([&] { return watcher.registered().size() >= 2; }, 5000) ||
        !item->exported()) {
        state.SkipWithError("the item never reached the tray");
        return;
    }
    measureTicks(state, *stat, *source, *item, expect, cold);
}

void fromView(benchmark::State& state, std::unique_ptr<StatFolder> stat, bool cold) {
    velto::test::FakeTrayWatcher watcher;
    if (!watcher.join()) {
        state.SkipWithError("no session bus, or the watcher's name is taken");
        return;
    }
    TrayStatusBar bar(QDBusConnection::sessionBus());
    velto::platform::StatusItem* item =
        bar.statusItem(velto::platform::StatusItem::kVariableLength);
    item->setAutosaveName(QStringLiteral("velto.widget.cpu"));
    item->setLength(44);
    auto source = std::make_shared<velto::CPUMetricsSource>(stat->root());
    source->start(3600.0);
    velto::CPUMenuBarView view(source);
    view.setGeometry(2, 0, 40, static_cast<int>(bar.thickness()));
    item->button()->addSubview(&view);
    auto* trayItem = static_cast<TrayStatusItem*>(item);
    if (!turnLoopUntil([&] { return watcher.registered().size() == 1; }, 5000) ||
        !trayItem->exported()) {
        state.SkipWithError("the item never reached the tray");
        return;
    }
    measureTicks(state, *stat, *source, *trayItem, Expect::NewIcon, cold);
}

void BM_TrayFromReadings(benchmark::State& state) {
    fromReadings(state, velto::bench::swingingStat(), Expect::NewIcon, false);
}
BENCHMARK(BM_TrayFromReadings)->Repetitions(5);

void BM_TrayFromReadingsNewReading(benchmark::State& state) {
    fromReadings(state, steppingStat(), Expect::NewIcon, false);
}
BENCHMARK(BM_TrayFromReadingsNewReading)->Repetitions(5);

void BM_TrayFromReadingsColdCaches(benchmark::State& state) {
    fromReadings(state, velto::bench::swingingStat(), Expect::NewIcon, true);
}
BENCHMARK(BM_TrayFromReadingsColdCaches)->Iterations(kColdIterations)->Repetitions(5);

void BM_TrayFromReadingsNewReadingColdCaches(benchmark::State& state) {
    fromReadings(state, steppingStat(), Expect::NewIcon, true);
}
BENCHMARK(BM_TrayFromReadingsNewReadingColdCaches)->Iterations(kColdIterations)->Repetitions(5);

void BM_TrayFromReadingsSameReadingColdCaches(benchmark::State& state) {
    fromReadings(state, steadyStat(), Expect::Nothing, true);
}
BENCHMARK(BM_TrayFromReadingsSameReadingColdCaches)->Iterations(kColdIterations)->Repetitions(5);

void BM_TrayFromViewColdCaches(benchmark::State& state) {
    fromView(state, velto::bench::swingingStat(), true);
}
BENCHMARK(BM_TrayFromViewColdCaches)->Iterations(kColdIterations)->Repetitions(5);

void BM_TrayFromViewNewReadingColdCaches(benchmark::State& state) {
    fromView(state, steppingStat(), true);
}
BENCHMARK(BM_TrayFromViewNewReadingColdCaches)->Iterations(kColdIterations)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The controller keeps its settings in a folder of this run, never the user's.
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, home.path().toUtf8());
    QApplication app(argc, argv);
    return velto::bench::runAndPrintRatios(
        argc, argv, kTick,
        {{kReadings, "tray from readings, a reading swinging between two (tick, notice, "
                     "record, face, icons at every size, NewIcon + XAyatanaNewLabel) / cpu tick"},
         {kReadingsNew, "tray from readings, a new reading / cpu tick"},
         {kReadingsCold, "cold caches: tray from readings, swinging / cpu tick", kColdTick},
         {kReadingsNewCold, "cold caches: tray from readings, a new reading / cpu tick", kColdTick},
         {kReadingsSameCold,
          "cold caches: tray from readings, the same reading (nothing drawn) / cpu tick",
          kColdTick},
         {kViewCold, "cold caches: fallback, the view drawn, swinging / cpu tick", kColdTick},
         {kViewNewCold, "cold caches: fallback, the view drawn, a new reading / cpu tick",
          kColdTick}});
}
