// The combined item's packing and the automatic switch's rules, without a GUI.

#include "MenuBar/MenuBarFit.h"

#include "MenuBar/DisplaySettle.h"
#include "MenuBar/HiddenDebounce.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(MenuBarFitTest, LayoutPacksViewsBetweenEdgePaddingWithGapsBetween) {
    // 2 + 38 + 3 + 50 + 3 + 14 + 2 = 112.
    EXPECT_EQ(MenuBarFit::layout({38, 50, 14}), (MenuBarFit::Layout{{2, 43, 96}, 112}));
    // No views means no padding either: the total is 0.
    EXPECT_EQ(MenuBarFit::layout({}), (MenuBarFit::Layout{{}, 0}));
    EXPECT_EQ(MenuBarFit::layout({14}), (MenuBarFit::Layout{{2}, 18}));
    // Three readings and a 12-point gear glyph; the gear alone is its width plus 4.
    EXPECT_EQ(MenuBarFit::layout({38, 50, 14, 12}), (MenuBarFit::Layout{{2, 43, 96, 113}, 127}));
    // 2 + 12 + 2 = 16.
    EXPECT_EQ(MenuBarFit::layout({12}).total, 16);
}

TEST(MenuBarFitTest, AFrameIsHiddenMoreThanHalfAPointPastTheUsableArea) {
    const QRectF screen(0, 0, 1512, 982);
    const QRectF rightOfNotch(860, 950, 652, 32);
    // A notch's right-hand area takes the screen's place; without one, the whole screen is the
    // area.
    EXPECT_EQ(MenuBarFit::usableArea(screen, rightOfNotch), rightOfNotch);
    EXPECT_EQ(MenuBarFit::usableArea(screen, std::nullopt), screen);

    const auto item = [](double x) { return std::optional<QRectF>(QRectF(x, 958, 40, 24)); };
    // The area starts at 860: an item at 859.4 is hidden and one at 859.5 is not.
    EXPECT_TRUE(MenuBarFit::isHidden(item(860 - 0.6), true, rightOfNotch));
    EXPECT_FALSE(MenuBarFit::isHidden(item(860 - 0.5), true, rightOfNotch));
    // The right edge is 1512. A 40-point item at 1472.5 ends half a point past it and still counts
    // as shown.
    EXPECT_FALSE(MenuBarFit::isHidden(item(1512 - 40 + 0.5), true, rightOfNotch));
    EXPECT_TRUE(MenuBarFit::isHidden(item(1512 - 40 + 0.6), true, rightOfNotch));
    EXPECT_TRUE(MenuBarFit::isHidden(item(-30), true, screen)) << "left of the screen";

    // No frame at all, or false for being on a screen, counts as hidden whatever the area.
    EXPECT_TRUE(MenuBarFit::isHidden(std::nullopt, true, screen));
    EXPECT_TRUE(MenuBarFit::isHidden(item(1000), false, rightOfNotch))
        << "a window off every screen";
}

TEST(MenuBarFitTest, AutoCollapseNeedsAtLeastOneDisplayAndOnlyBuiltInOnes) {
    // An empty display list never allows the automatic switch.
    EXPECT_FALSE(MenuBarFit::autoCollapseAllowed({}));
    EXPECT_TRUE(MenuBarFit::autoCollapseAllowed({true}));
    EXPECT_TRUE(MenuBarFit::autoCollapseAllowed({true, true}));
    EXPECT_FALSE(MenuBarFit::autoCollapseAllowed({true, false}));
}

TEST(MenuBarFitTest, HiddenDebounceNeedsThreeHiddenChecksInARow) {
    HiddenDebounce debounce;
    EXPECT_FALSE(debounce.record(true));
    EXPECT_FALSE(debounce.record(true));
    // The third hidden record in a row is the first to return true.
    EXPECT_TRUE(debounce.record(true));
    EXPECT_TRUE(debounce.record(true)) << "past the threshold it stays reached";

    HiddenDebounce interrupted;
    // The false record resets the streak, so the two hidden records after it leave it at 2.
    for (const bool hidden : {true, false, true, true})
        EXPECT_FALSE(interrupted.record(hidden));
    EXPECT_EQ(interrupted.streak, 2);
    interrupted.reset();
    EXPECT_EQ(interrupted.streak, 0);

    // HiddenDebounce is a value: resetting the copy leaves the original's streak at 4.
    HiddenDebounce copy = debounce;
    copy.reset();
    EXPECT_EQ(debounce.streak, 4) << "a value: the copy is reset, not the original";
}

TEST(MenuBarFitTest, DisplaySettleWaitsTheQuietPeriodAfterTheLastChange) {
    DisplaySettle settle(4.0);
    // Before any change is noted, every time counts as settled.
    EXPECT_TRUE(settle.isSettled(0.0)) << "no change noted yet";
    settle.noteChange(10.0);
    // The change at 10 plus the 4-second quiet period gives 14, which is settled inclusively.
    EXPECT_FALSE(settle.isSettled(13.9));
    EXPECT_TRUE(settle.isSettled(14.0));
    // A later change restarts the wait from 12, so settling moves to 16.
    settle.noteChange(12.0);
    EXPECT_FALSE(settle.isSettled(15.9));
    EXPECT_TRUE(settle.isSettled(16.0));
}
