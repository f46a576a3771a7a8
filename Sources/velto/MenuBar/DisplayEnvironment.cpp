/*
 * Builds the display environment on Qt: a monotonic clock, QTimers held in one shared State, and
 * screen and sleep signals passed on to the single Observers set that observe() stores. The
 * constructor hooks those signals at once, so a notice that comes before observe() meets empty
 * functions and is dropped. Repeating timers run only while the status bar reports item frames,
 * and followTray starts or stops them when the tray changes. Scheduled work is kept in a map by
 * id, and cancelling destroys its timer before it fires.
 */
#include "MenuBar/DisplayEnvironment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTimer>
#include <Screens/Screen.h>
#include <Screens/SleepMonitor.h>
#include <StatusBar/StatusBar.h>
#include <Tray/TrayStatusBar.h>
#include <algorithm>
#include <cmath>
#include <map>

namespace velto {

DisplayEnvironment::~DisplayEnvironment() = default;

struct QtDisplayEnvironment::State {
    const platform::StatusBar* statusBar = nullptr;
    QElapsedTimer clock;
    Observers observers;
    // Kept for the environment's whole life and never removed, so that followTray can stop and
    // restart each one.
    std::vector<std::unique_ptr<QTimer>> repeating;
    // An entry means the work is still due; erasing it destroys the timer, so the work never runs.
    std::map<WorkID, std::unique_ptr<QTimer>> pending;
    // Only grows, so no id is given out twice while the counter stays in range.
    WorkID nextWork = 1;
    std::unique_ptr<platform::SleepMonitor> sleepMonitor;
};

namespace {

// Negative seconds become 0 and the rest round to the nearest millisecond: -1 gives 0, 0.25 gives
// 250, 0.0004 gives 0.
int milliseconds(double seconds) {
    return static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0));
}

} // namespace

QtDisplayEnvironment::QtDisplayEnvironment(const platform::StatusBar* statusBar)
    : m_state(std::make_unique<State>()) {
    m_state->statusBar = statusBar;
    m_state->clock.start();
    // Only a tray bar emits trayChanged; with any other bar, whether the repeating timers run is
    // settled once and never changes.
    if (const auto* tray = dynamic_cast<const platform::TrayStatusBar*>(statusBar))
        connect(tray, &platform::TrayStatusBar::trayChanged, this, [this] { followTray(); });

    // Without a QGuiApplication no screen notices are hooked.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QScreen* screen : QGuiApplication::screens())
            followScreen(screen);
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            // The new screen is followed before the notice, so its later geometry changes are
            // reported too.
            followScreen(screen);
            notifyDisplaysChanged();
        });
        // A removed screen needs no disconnect: Qt drops a sender's connections when the sender is
        // destroyed.
        connect(app, &QGuiApplication::screenRemoved, this, [this] { notifyDisplaysChanged(); });
        connect(app, &QGuiApplication::primaryScreenChanged, this,
                [this] { notifyDisplaysChanged(); });
    }

    m_state->sleepMonitor = std::make_unique<platform::SleepMonitor>();
    connect(m_state->sleepMonitor.get(), &platform::SleepMonitor::willSleep, this, [this] {
        if (m_state->observers.screensDidSleep)
            m_state->observers.screensDidSleep();
    });
    connect(m_state->sleepMonitor.get(), &platform::SleepMonitor::didWake, this, [this] {
        if (m_state->observers.screensDidWake)
            m_state->observers.screensDidWake();
    });
}

QtDisplayEnvironment::~QtDisplayEnvironment() = default;

// Only the geometry counts as a display change, not the available geometry:
// panels come and go with the desktop, and the own bar's strut would otherwise
// undo every switch that it causes.
void QtDisplayEnvironment::followScreen(QObject* screen) {
    auto* qtScreen = qobject_cast<QScreen*>(screen);
    if (!qtScreen)
        return;
    connect(qtScreen, &QScreen::geometryChanged, this, [this] { notifyDisplaysChanged(); });
}

void QtDisplayEnvironment::notifyDisplaysChanged() {
    if (m_state->observers.displaysChanged)
        m_state->observers.displaysChanged();
}

double QtDisplayEnvironment::now() const {
    return static_cast<double>(m_state->clock.nsecsElapsed()) / 1e9;
}

void QtDisplayEnvironment::startRepeating(double interval, std::function<void()> tick) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(milliseconds(interval));
    connect(timer.get(), &QTimer::timeout, this, [tick = std::move(tick)] {
        if (tick)
            tick();
    });
    // A timer made while the items are in the tray is created stopped; followTray starts it later.
    if (repeatingRuns())
        timer->start();
    m_state->repeating.push_back(std::move(timer));
}

bool QtDisplayEnvironment::repeatingRuns() const {
    return !m_state->statusBar || m_state->statusBar->reportsItemFrames();
}

void QtDisplayEnvironment::followTray() {
    const bool runs = repeatingRuns();
    for (const std::unique_ptr<QTimer>& timer : m_state->repeating) {
        // Only inactive timers are started, because start() begins a fresh interval; a timer that
        // is already running keeps its phase.
        if (!runs)
            timer->stop();
        else if (!timer->isActive())
            timer->start();
    }
}

DisplayEnvironment::WorkID QtDisplayEnvironment::schedule(double delay,
                                                          std::function<void()> work) {
    const WorkID id = m_state->nextWork++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(milliseconds(delay));
    connect(timer.get(), &QTimer::timeout, this, [this, id, work = std::move(work)]() mutable {
        // Looking the id up guards against work that was cancelled after the timer fired.
        const auto found = m_state->pending.find(id);
        if (found == m_state->pending.end())
            return;
        // The timer is inside its own signal: let the event loop delete it.
        found->second.release()->deleteLater();
        m_state->pending.erase(found);
        // The work is moved out before it runs, so the work can call schedule or cancel while the
        // map is already consistent.
        const std::function<void()> run = std::move(work);
        if (run)
            run();
    });
    timer->start();
    m_state->pending.emplace(id, std::move(timer));
    return id;
}

void QtDisplayEnvironment::cancel(WorkID work) {
    // An unknown or already-run id erases nothing.
    m_state->pending.erase(work);
}

std::vector<DisplayDescription> QtDisplayEnvironment::screens() const {
    std::vector<DisplayDescription> result;
    // A screen that has no Qt screen behind it is left out of the list.
    for (const platform::Screen& screen : platform::Screen::screens())
        if (const std::optional<DisplayDescription> description = describe(screen))
            result.push_back(*description);
    return result;
}

std::optional<DisplayDescription> QtDisplayEnvironment::mainScreen() const {
    const std::optional<platform::Screen> screen = platform::Screen::main();
    return screen ? describe(*screen) : std::nullopt;
}

std::optional<DisplayDescription>
QtDisplayEnvironment::describe(const platform::Screen& screen) const {
    if (!screen.qtScreen())
        return std::nullopt;
    DisplayDescription description;
    description.frame = screen.frame();
    description.visibleFrame = screen.visibleFrame();
    description.rightOfNotch = screen.auxiliaryTopRightArea();
    description.isBuiltIn = screen.isBuiltIn();
    const QString name = screen.name();
    if (!name.isEmpty())
        description.displayNumber = static_cast<std::uint32_t>(qHash(name, 0));

    // A bar with real frames is velto's own strip, at the top of the primary
    // screen's free area: that screen's menu bar.
    const platform::StatusBar* bar = m_state->statusBar;
    // On the own bar only the primary screen loses the bar's thickness; the height stops at 0, so
    // a height of 20 with a thickness of 24 gives 0.
    if (bar && bar->reportsItemFrames() && screen == platform::Screen::main()) {
        QRectF& visible = description.visibleFrame;
        visible.setHeight(std::max(0.0, visible.height() - bar->thickness()));
    }
    return description;
}

void QtDisplayEnvironment::observe(Observers observers) {
    // Replaces all three observers at once; an empty one is skipped when its notice comes.
    m_state->observers = std::move(observers);
}

} // namespace velto
