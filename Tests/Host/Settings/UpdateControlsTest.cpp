// UpdateControls against an updater the test drives by hand.

#include "Settings/UpdateControls.h"

#include <QCoreApplication>
#include <Updates/Updater.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace velto;

namespace {

// Every value passed to setAutomaticallyChecksForUpdates is logged in automaticSets, repeats
// included; automatic starts true so the first set below passes an equal value.
class FakeUpdater final : public platform::Updater {
public:
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        automaticSets.push_back(enabled);
        automatic = enabled;
    }
    void checkForUpdates() override { ++checks; }

    void report(bool value) {
        canCheck = value;
        Q_EMIT canCheckForUpdatesChanged(value);
    }

    bool canCheck = true;
    bool automatic = true;
    std::vector<bool> automaticSets;
    int checks = 0;
};

// A single processEvents pass is enough to deliver the values the controls queued from the
// updater's signal.
void runPendingEvents() {
    QCoreApplication::processEvents();
}

} // namespace

TEST(UpdateControls, StartsUnableToCheckAndTakesTheUpdatersValueOnTheNextTurn) {
    FakeUpdater updater;
    UpdateControls controls(updater);
    // Before any event runs the controls report false, whatever the updater says.
    EXPECT_FALSE(controls.canCheckForUpdates()) << "the button starts disabled";
    runPendingEvents();
    EXPECT_TRUE(controls.canCheckForUpdates());
}

TEST(UpdateControls, FollowsTheUpdaterAndNotifiesBeforeEachValueIsStored) {
    FakeUpdater updater;
    UpdateControls controls(updater);
    std::vector<bool> seenBeforeChange;
    QObject::connect(&controls, &Observable::willChange,
                     [&] { seenBeforeChange.push_back(controls.canCheckForUpdates()); });
    // The first pass stores the updater's true, and the notice for it records false; report(false)
    // then records true, and the two report(true) calls record false and then true, giving the
    // four values checked below.
    runPendingEvents();
    updater.report(false);
    EXPECT_TRUE(controls.canCheckForUpdates())
        << "changes arrive on the main loop, not inside the signal";
    runPendingEvents();
    EXPECT_FALSE(controls.canCheckForUpdates());
    updater.report(true);
    updater.report(true);
    runPendingEvents();
    EXPECT_TRUE(controls.canCheckForUpdates());
    EXPECT_EQ(seenBeforeChange, (std::vector<bool>{false, true, false, true}))
        << "one notice per value, each before it is stored, equal values included";
}

TEST(UpdateControls, DropsValuesThatArriveAfterItIsGone) {
    FakeUpdater updater;
    auto controls = std::make_unique<UpdateControls>(updater);
    updater.report(false);
    // The controls are destroyed while a value is still queued, and a second value is reported
    // after they are gone.
    controls.reset();
    updater.report(true);
    runPendingEvents(); // nothing may touch the destroyed controls (AddressSanitizer watches)
    SUCCEED();
}

TEST(UpdateControls, KeepsTheAutomaticPreferenceInTheUpdaterAndNotifiesEvenWhenEqual) {
    FakeUpdater updater;
    UpdateControls controls(updater);
    runPendingEvents();
    int notices = 0;
    QObject::connect(&controls, &Observable::willChange, [&] { ++notices; });
    EXPECT_TRUE(controls.automaticallyChecks());
    // Setting true while it is already true still reaches the updater and still sends a notice, so
    // two calls give two notices.
    controls.setAutomaticallyChecks(true);
    controls.setAutomaticallyChecks(false);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(updater.automaticSets, (std::vector<bool>{true, false}));
    // Changing the updater behind the controls' back shows at once, because automaticallyChecks
    // reads the updater each time.
    updater.automatic = true;
    EXPECT_TRUE(controls.automaticallyChecks()) << "no copy is kept";

    controls.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);
}
