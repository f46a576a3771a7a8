#include <Popovers/OutsidePress.h>
#include <gtest/gtest.h>

using namespace velto::platform;

namespace {

constexpr std::uint32_t kPopover = 0x2a00007;
constexpr std::uint32_t kTrayHost = 0x1200003;
constexpr std::uint32_t kDesktop = 0;

} // namespace

TEST(OutsidePress, EveryButtonOutsideThePopoverClosesItTheWheelDoesNot) {
    for (std::uint32_t button : {1u, 2u, 3u, 8u, 9u}) {
        EXPECT_TRUE(OutsidePress::closesPopover(button, kTrayHost, kPopover)) << button;
        EXPECT_TRUE(OutsidePress::closesPopover(button, kDesktop, kPopover)) << button;
    }
    // Scrolling over the tray, or anywhere, leaves the popover open.
    for (std::uint32_t wheel : {4u, 5u, 6u, 7u})
        EXPECT_FALSE(OutsidePress::closesPopover(wheel, kTrayHost, kPopover)) << wheel;
    EXPECT_FALSE(OutsidePress::closesPopover(0, kTrayHost, kPopover)) << "no button at all";
}

TEST(OutsidePress, APressOnThePopoverIsItsOwn) {
    EXPECT_FALSE(OutsidePress::closesPopover(1, kPopover, kPopover));
    EXPECT_FALSE(OutsidePress::closesPopover(3, kPopover, kPopover));
}

// The press on an item's icon closed its popover moments before the host
// activates the item: that click only closes. Another item's click opens.
TEST(OutsidePress, OnlyAQuickClickOnTheSameItemCountsAsTheClosingClick) {
    EXPECT_TRUE(OutsidePress::isClickThatClosedIt(true, 0, 500));
    EXPECT_TRUE(OutsidePress::isClickThatClosedIt(true, 499, 500));
    EXPECT_FALSE(OutsidePress::isClickThatClosedIt(true, 500, 500)) << "a later click opens again";
    EXPECT_FALSE(OutsidePress::isClickThatClosedIt(false, 10, 500)) << "another item's popover";
    EXPECT_FALSE(OutsidePress::isClickThatClosedIt(true, -5, 500)) << "a clock that went back";
}
