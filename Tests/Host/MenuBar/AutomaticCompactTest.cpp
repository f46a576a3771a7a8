// Automatic compact mode on velto's own bar, with a clock and displays the
// test drives; and logind's sleep signal played on the session bus.

#include "MenuBar/DisplayEnvironment.h"
#include "MenuBar/PassthroughHostingView.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBar/StatusBarController.h"
#include "MenuBarGauges.h"
#include "Plugins/PluginLoader.h"
#include "Settings/SettingsStore.h"

#include <OwnBar/OwnStatusBar.h>
#include <Popovers/Popover.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <Screens/SleepMonitor.h>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <Storage/UserDefaults.h>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velto;
using test::gauge;

namespace {

/// Time moves only when the test says so; the first display is the main one.
class ManualDisplays final : public DisplayEnvironment {
public:
    // Seconds on a clock that only advanceTo moves; it starts at 0.
    double now() const override { return time; }
    // The first tick falls one interval after now, e.g. at 3, 6 and 9 for a 3-second interval
    // started at 0. Timers are never removed, so ticks keep coming through sleep and setting
    // changes, and the controller decides whether a tick counts.
    void startRepeating(double interval, std::function<void()> tick) override {
        timers.push_back({interval, time + interval, std::move(tick)});
    }
    // Ids start at 1 and grow with each call, so no id is handed out twice.
    WorkID schedule(double delay, std::function<void()> work) override {
        pending.push_back({nextWork, time + delay, std::move(work)});
        return nextWork++;
    }
    void cancel(WorkID work) override {
        // An id that already ran or was cancelled matches no entry and leaves pending unchanged.
        std::erase_if(pending, [work](const Work& entry) { return entry.id == work; });
    }
    std::vector<DisplayDescription> screens() const override { return displays; }
    std::optional<DisplayDescription> mainScreen() const override {
        // An empty display list gives no main screen; otherwise the first entry is the main one.
        return displays.empty() ? std::nullopt : std::optional(displays.front());
    }
    // The own bar's windows are on the main screen.
    std::optional<DisplayDescription> describe(const platform::Screen&) const override {
        // Whatever screen is asked about, the answer is the main display, or nothing when displays
        // is empty.
        return mainScreen();
    }
    // Kept so the tests can call displaysChanged, screensDidSleep and screensDidWake on the
    // handlers the controller registered.
    void observe(Observers observers) override { notices = std::move(observers); }

    /// Runs every tick and work item due up to @p until, in time order.
    void advanceTo(double until) {
        // Each pass finds the earliest due time not past until, moves time there and runs one
        // item, with work before a timer due at the same time. When nothing is due, the loop
        // returns with time at until. With the 3-second check from 0, advanceTo(8.9) runs the
        // ticks at 3 and 6 and leaves time at 8.9.
        for (;;) {
            double next = until;
            for (const Timer& timer : timers)
                next = std::min(next, timer.next);
            for (const Work& work : pending)
                next = std::min(next, work.due);
            const auto due = std::find_if(pending.begin(), pending.end(),
                                          [next](const Work& work) { return work.due <= next; });
            const auto timer = std::find_if(timers.begin(), timers.end(),
                                            [next](const Timer& t) { return t.next <= next; });
            time = next;
            if (due != pending.end()) {
                // The work is moved out and erased before it runs, so it may schedule or cancel
                // other work while running.
                const std::function<void()> run = std::move(due->run);
                pending.erase(due);
                ++workRuns;
                run();
            } else if (timer != timers.end()) {
                // The timer is moved on first, so the next pass does not find the same tick due
                // again.
                timer->next += timer->interval;
                timer->tick();
            } else {
                return;
            }
        }
    }

    struct Timer {
        double interval;
        double next;
        std::function<void()> tick;
    };
    struct Work {
        WorkID id;
        double due;
        std::function<void()> run;
    };

    double time = 0;
    std::vector<DisplayDescription> displays;
    Observers notices;
    std::vector<Timer> timers;
    std::vector<Work> pending;
    WorkID nextWork = 1;
    // Counts work items that ran, not cancelled ones; the revert test uses it to see that only one
    // of two scheduled reverts ran.
    int workRuns = 0;
};

/// A bar whose host owns the geometry, as a tray's does; items live on an own bar beneath.
class HostOwnedBar final : public platform::StatusBar {
public:
    // Items come from the inner own bar, so they still get frames; only reportsItemFrames differs.
    platform::StatusItem* statusItem(double length) override { return inner.statusItem(length); }
    double thickness() const override { return inner.thickness(); }
    // The automatic switch is expected never to happen on a bar that answers false here; see the
    // host-owned test.
    bool reportsItemFrames() const override { return false; }
    Kind kind() const override { return inner.kind(); }

    platform::OwnStatusBar inner;
};

// A built-in 800 by 600 display, y up, with a 24-point menu bar along its top.
DisplayDescription builtInDisplay() {
    DisplayDescription display;
    display.frame = QRectF(0, 0, 800, 600);
    // The visible frame leaves out the 24-point menu bar: 600 minus 24 is 576, so with y up the
    // bar spans y 576 to 600.
    display.visibleFrame = QRectF(0, 0, 800, 576);
    display.displayNumber = 1;
    display.isBuiltIn = true;
    return display;
}

DisplayDescription externalDisplay() {
    DisplayDescription display;
    // It lies to the right of the built-in display; isBuiltIn is left at the type's default.
    display.frame = QRectF(800, 0, 1920, 1080);
    display.visibleFrame = QRectF(800, 0, 1920, 1056);
    display.displayNumber = 2;
    return display;
}

template <typename Bar> class AutomaticCompactFixture : public testing::Test {
protected:
    AutomaticCompactFixture() {
        auto manual = std::make_unique<ManualDisplays>();
        // The controller takes ownership below; env is a raw pointer into it, usable while
        // controller lives.
        env = manual.get();
        // Set before the controller is built, so its first look at the screens sees one built-in
        // display.
        env->displays = {builtInDisplay()};
        controller = std::make_unique<StatusBarController>(settings, loader, nullptr, bar, shower,
                                                           std::move(manual));
        controller->present({gauge("cpu", 38), gauge("ram", 50), gauge("gpu", 14)});
        QCoreApplication::sendPostedEvents();
    }

    platform::OwnStatusBar& ownBar() {
        if constexpr (std::is_same_v<Bar, platform::OwnStatusBar>)
            return bar;
        else
            return bar.inner;
    }
    /// The leftmost visible item's frame, y up.
    QRectF leftmostItem() {
        std::optional<QRectF> leftmost;
        // Items without a frame are skipped; with none at all the result is an empty rectangle at
        // 0.
        for (platform::StatusItem* item : ownBar().items())
            if (const auto frame = item->frame();
                frame && (!leftmost || frame->x() < leftmost->x()))
                leftmost = frame;
        return leftmost.value_or(QRectF());
    }
    /// A notch whose right-hand area starts @p overlap points right of the leftmost item.
    void notchOverlaps(double overlap) {
        const QRectF item = leftmostItem();
        // With y up, the area is the top 24 points, from y 576. Its left edge is the leftmost
        // item's x plus overlap, so that item starts overlap points outside the area.
        env->displays.front().rightOfNotch = QRectF(item.x() + overlap, 576, 800 - item.x(), 24);
    }
    // More than half a point past the area counts as hidden: 0.6 hides the item, 0.5 still counts
    // as shown.
    void itemsHidden() { notchOverlaps(0.6); }
    void itemsShown() { notchOverlaps(0.5); }
    void displaysChange() { env->notices.displaysChanged(); }
    bool separate() const {
        // All three must hold: not combined, gear item shown and combined item hidden.
        return !controller->isCombined() && controller->settingsItem()->isVisible() &&
               !controller->combinedItem()->isVisible();
    }

    platform::UserDefaults defaults{QStringLiteral("org.velto.automatic-compact")};
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    Bar bar;
    PopoverShower shower;
    ManualDisplays* env = nullptr;
    std::unique_ptr<StatusBarController> controller;
};

using AutomaticCompactTest = AutomaticCompactFixture<platform::OwnStatusBar>;
using HostOwnedAutomaticCompactTest = AutomaticCompactFixture<HostOwnedBar>;

} // namespace

TEST_F(AutomaticCompactTest, ThreeHiddenChecksSwitchAtTheThirdAndItStays) {
    // The checks at 3 and 6 see hidden items; the third, at 9, switches.
    itemsHidden();
    const auto* cpu = controller->slot(QStringLiteral("cpu"));
    env->advanceTo(8.9);
    EXPECT_FALSE(controller->isCombined()) << "two checks so far";
    // The popover is opened before the third check, so the test can see the switch close it.
    cpu->popover->show(QRectF(0, 0, 10, 10), cpu->hosting.get(), platform::RectEdge::MinY);

    env->advanceTo(9.0);
    EXPECT_TRUE(controller->isCombined() && controller->isAutoCombined());
    EXPECT_TRUE(controller->combinedItem()->isVisible());
    EXPECT_FALSE(cpu->item->isVisible() || controller->settingsItem()->isVisible());
    EXPECT_FALSE(cpu->popover->isShown()) << "the switch closes a shown popover";

    // Room again, but no display change: the combined item stays.
    env->displays.front().rightOfNotch.reset();
    // 51 more seconds of checks with no display change.
    env->advanceTo(60);
    EXPECT_TRUE(controller->isCombined());
}

TEST_F(AutomaticCompactTest, AShownCheckStartsTheCountAgain) {
    itemsHidden();
    env->advanceTo(3); // hidden
    itemsShown();      // half a point past the area still counts as shown
    env->advanceTo(6);
    itemsHidden();
    env->advanceTo(12); // hidden, hidden
    EXPECT_FALSE(controller->isCombined());
    // The checks at 9 and 12 made two; the one at 15 is the third in a row.
    env->advanceTo(15);
    EXPECT_TRUE(controller->isCombined());
}

TEST_F(AutomaticCompactTest, AnAutoHiddenMenuBarGivesNoVerdict) {
    itemsHidden();
    env->advanceTo(6); // two hidden
    DisplayDescription& display = env->displays.front();
    // The visible frame is 599.1 high, 0.9 short of the full 600, so the menu bar counts as
    // auto-hidden. The check at 9 neither adds to the streak of two nor resets it.
    display.visibleFrame.setHeight(600 - 0.9);
    env->advanceTo(9);
    EXPECT_FALSE(controller->isCombined()) << "the streak did not grow";
    display.visibleFrame.setHeight(576);
    // The check at 12 makes the third hidden one.
    env->advanceTo(12);
    EXPECT_TRUE(controller->isCombined()) << "nor was it reset";
}

TEST_F(AutomaticCompactTest, NothingSwitchesWithAnExternalDisplayOrWithoutDisplayNumbers) {
    itemsHidden();
    // With an external display present the rule forbids the switch, so ten hidden checks do
    // nothing.
    env->displays.push_back(externalDisplay());
    env->advanceTo(30);
    EXPECT_FALSE(controller->isCombined());

    env->displays.pop_back();
    // Without a display number on the built-in display, nothing switches either.
    env->displays.front().displayNumber.reset();
    env->advanceTo(60);
    EXPECT_FALSE(controller->isCombined());

    // The same screens with a number switch: the two above were held back by the rule alone.
    env->displays.front().displayNumber = 7;
    // By 69, three checks have run since the number was set.
    env->advanceTo(69);
    EXPECT_TRUE(controller->isCombined());
}

TEST_F(AutomaticCompactTest, SleepPausesTheChecksAndWakingCountsAsADisplayChange) {
    itemsHidden();
    // Sleep arrives at 1, before the first check at 3.
    env->advanceTo(1);
    env->notices.screensDidSleep();
    // The ticks from 3 to 30 still fire, but the controller is expected to ignore them while
    // asleep.
    env->advanceTo(30.5);
    EXPECT_FALSE(controller->isCombined());

    env->notices.screensDidWake();
    // Ticks at 33 (2.5 s after waking, unsettled), then 36, 39 and 42 count.
    env->advanceTo(41.9);
    EXPECT_FALSE(controller->isCombined());
    // This is the fourth tick after waking and the third that counts.
    env->advanceTo(42);
    EXPECT_TRUE(controller->isCombined());
}

TEST_F(AutomaticCompactTest, DisplayChangesRevertOnce4Point5SecondsAfterTheLast) {
    itemsHidden();
    // Checks at 3, 6 and 9 are all hidden.
    env->advanceTo(9);
    ASSERT_TRUE(controller->isCombined());

    // An external display is plugged in, and its arrangement settles 2 s later.
    env->advanceTo(10);
    env->displays.push_back(externalDisplay());
    // This change schedules a revert for 14.5.
    displaysChange();
    env->advanceTo(12);
    // This second change cancels that revert and schedules one for 16.5.
    displaysChange();
    env->advanceTo(16.4);
    EXPECT_TRUE(controller->isCombined()) << "the first change's revert was cancelled";
    env->advanceTo(16.5);
    EXPECT_TRUE(separate());
    EXPECT_FALSE(controller->isAutoCombined());
    // Only one revert ran; the cancelled one never did.
    EXPECT_EQ(env->workRuns, 1);

    env->advanceTo(120);
    // The external display keeps the rule from allowing a switch, so later hidden checks change
    // nothing.
    EXPECT_TRUE(separate()) << "and they stay while the external display is there";
}

TEST_F(AutomaticCompactTest, TheCompactSettingAndTheAutomaticSwitchAddUp) {
    itemsHidden();
    env->advanceTo(9);
    ASSERT_TRUE(controller->isAutoCombined());

    settings.setCompactMenuBar(true);
    // The setting is turned on and then off again.
    controller->applyEnabledState();
    settings.setCompactMenuBar(false);
    controller->applyEnabledState();
    EXPECT_TRUE(controller->isCombined()) << "the automatic switch still wants it";

    // A change undoes the switch; the checks then count from nothing.
    displaysChange();
    // 4.5 s after the change at 9.
    env->advanceTo(13.5);
    EXPECT_TRUE(separate());
    env->advanceTo(20.9); // ticks at 15, 18 count
    EXPECT_FALSE(controller->isCombined());
    // The third counting check, at 21.
    env->advanceTo(21);
    EXPECT_TRUE(controller->isAutoCombined());

    // With the setting on, a change still undoes the automatic switch, the
    // setting keeps the combined item, and no check counts.
    settings.setCompactMenuBar(true);
    controller->applyEnabledState();
    // This change at 21 schedules a revert for 25.5.
    displaysChange();
    env->advanceTo(30);
    EXPECT_TRUE(controller->isCombined() && !controller->isAutoCombined());
    env->advanceTo(120);
    EXPECT_FALSE(controller->isAutoCombined()) << "no checks while the setting is on";
}

TEST_F(HostOwnedAutomaticCompactTest, ABarWithoutItemFramesNeverSwitchesByItself) {
    // The items are placed as hidden as in the other tests, yet twenty checks do nothing.
    itemsHidden();
    env->advanceTo(60);
    EXPECT_FALSE(controller->isCombined());
}

TEST(SleepMonitorTest, FollowsPrepareForSleepFromLogindOnly) {
    // A private connection stands in for logind: it owns the service name, so its signals carry
    // that name as their sender.
    QDBusConnection logind =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("played-logind"));
    if (!logind.isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    const QString service = QString::fromLatin1(platform::SleepMonitor::kService);
    ASSERT_TRUE(logind.registerService(service));

    // The monitor listens on the session bus for the name just registered.
    platform::SleepMonitor monitor(platform::SleepMonitor::Bus::Session, service);
    ASSERT_TRUE(monitor.isListening());
    std::vector<QString> notices;
    QObject::connect(&monitor, &platform::SleepMonitor::willSleep,
                     [&] { notices.push_back(QStringLiteral("sleep")); });
    QObject::connect(&monitor, &platform::SleepMonitor::didWake,
                     [&] { notices.push_back(QStringLiteral("wake")); });

    const auto prepare = [](QDBusConnection& from, bool start) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(platform::SleepMonitor::kPath),
                                       QString::fromLatin1(platform::SleepMonitor::kInterface),
                                       QString::fromLatin1(platform::SleepMonitor::kSignal));
        // true announces sleep and false announces waking, as the expected notices show.
        signal << start;
        from.send(signal);
    };
    QDBusConnection other = QDBusConnection::sessionBus();
    // This is sent from the ordinary session connection, whose sender is not the registered name.
    prepare(other, true); // not logind: ignored
    prepare(logind, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() >= 1; }, 2000));
    prepare(logind, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() >= 2; }, 2000));
    // A short wait lets a stray third notice arrive before the exact list is checked.
    QTest::qWait(50);
    EXPECT_EQ(notices, (std::vector<QString>{QStringLiteral("sleep"), QStringLiteral("wake")}));
    // Releases the named connection and the service name it holds.
    QDBusConnection::disconnectFromBus(QStringLiteral("played-logind"));
}
