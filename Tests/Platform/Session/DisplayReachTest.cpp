/*
 * Checks how startup picks a Qt platform from the environment's display names. decide() takes a
 * Probe holding the user's own platform choice, the X and Wayland display names, and whether each
 * one answered. It returns a Choice whose platform is left empty so Qt decides, or set to force
 * one. Its failure is a one-line message when the displays it needs do not answer. x11Answers and
 * waylandAnswers are the live probes.
 */
#include <Session/DisplayReach.h>
#include <gtest/gtest.h>

using namespace velto::platform;
using DisplayReach::Probe;

namespace {

// The argument order differs from the Probe's fields: the user's choice comes last here, so most
// tests can leave it out.
Probe named(QString x11, bool x11Answers, QString wayland, bool waylandAnswers,
            QString chosen = {}) {
    return Probe{std::move(chosen), std::move(x11), std::move(wayland), x11Answers, waylandAnswers};
}

} // namespace

TEST(DisplayReach, NoDisplayNamedRunsOffscreenAndAnAnsweringOneIsLeftToQt) {
    // With no display named at all the app runs offscreen instead of failing.
    EXPECT_EQ(DisplayReach::decide(named({}, false, {}, false)).platform, "offscreen");
    for (const Probe& probe : {named(":0", true, {}, false), named({}, false, "wayland-0", true),
                               named(":0", true, "wayland-0", true)}) {
        const DisplayReach::Choice choice = DisplayReach::decide(probe);
        EXPECT_TRUE(choice.platform.isEmpty());
        EXPECT_TRUE(choice.failure.isEmpty());
    }
}

TEST(DisplayReach, OnlyTheNamedDisplayThatAnswersIsUsed) {
    // Only the answering display is forced: xcb when only X answers, wayland when only Wayland
    // does.
    EXPECT_EQ(DisplayReach::decide(named(":0", true, "bogus", false)).platform, "xcb");
    EXPECT_EQ(DisplayReach::decide(named(":99", false, "wayland-0", true)).platform, "wayland");
}

TEST(DisplayReach, NoNamedDisplayAnsweringIsOneLineNamingEach) {
    const QString both = DisplayReach::decide(named(":99", false, "bogus", false)).failure;
    EXPECT_EQ(both, QStringLiteral("velto: cannot reach a display: DISPLAY=:99 does not answer, "
                                   "WAYLAND_DISPLAY=bogus does not answer"));
    EXPECT_FALSE(both.contains(u'\n'));
    // A silent X name with no Wayland name forces no platform.
    EXPECT_TRUE(DisplayReach::decide(named(":99", false, {}, false)).platform.isEmpty());
}

TEST(DisplayReach, TheUsersOwnPlatformStandsUnlessItsDisplayIsSilent) {
    // The user's own choice stands when it needs no display, when it lists offscreen as a
    // fallback, or when its display answers. A single chosen xcb or wayland whose display is unset
    // or silent gives a failure.
    EXPECT_TRUE(
        DisplayReach::decide(named(":99", false, {}, false, "offscreen")).failure.isEmpty());
    EXPECT_TRUE(
        DisplayReach::decide(named({}, false, {}, false, "xcb;offscreen")).failure.isEmpty());
    EXPECT_TRUE(DisplayReach::decide(named(":0", true, {}, false, "xcb")).failure.isEmpty());
    EXPECT_EQ(DisplayReach::decide(named({}, false, {}, false, "xcb")).failure,
              QStringLiteral("velto: cannot reach the X display: DISPLAY is not set"));
    EXPECT_FALSE(
        DisplayReach::decide(named({}, false, "bogus", false, "wayland")).failure.isEmpty());
    // Even when xcb's display answers, the user's choice is not overridden, so platform stays
    // empty.
    EXPECT_TRUE(DisplayReach::decide(named(":0", true, {}, false, "xcb")).platform.isEmpty());
}

TEST(DisplayReach, AnXServerThatIsNotThereDoesNotAnswer) {
    // Live probes against names nothing listens on, including a malformed one.
    EXPECT_FALSE(DisplayReach::x11Answers(QStringLiteral(":9876")));
    EXPECT_FALSE(DisplayReach::x11Answers(QStringLiteral("not a display")));
    EXPECT_FALSE(DisplayReach::waylandAnswers(QStringLiteral("velto-no-such-compositor")));
}
