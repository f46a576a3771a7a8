/*
 * Checks the pure geometry behind the app's own status bar. layout() packs the visible entries
 * into a strip of the given thickness: the first entry goes at the right end, each later one
 * further left, with the spacing between neighbours. It returns the total width and an optional
 * frame for each entry. resolvedLength() turns an entry's requested length into a width, and
 * itemAt() maps a point in strip coordinates back to an entry index.
 */
#include <OwnBar/OwnBarLayout.h>
#include <StatusBar/StatusItem.h>
#include <gtest/gtest.h>
#include <limits>

using namespace velto::platform;

namespace {

constexpr double kThickness = 24.0;

// An entry here is its requested length, whether it is visible, and its content width. The content
// width is 0, so the requested length alone decides the size.
OwnBarLayout::Entry fixed(double length, bool visible = true) {
    return {length, visible, 0.0};
}

} // namespace

TEST(OwnBarLayout, PlacesTheFirstItemRightmostAndLaterOnesToItsLeft) {
    const auto placement = OwnBarLayout::layout({fixed(42), fixed(24), fixed(30)}, kThickness, 4.0);

    // Trace: the total is 42+4+24+4+30 = 104. Item 0 starts at 104-42 = 62, item 1 at 62-4-24 =
    // 34, and item 2 at 0.
    EXPECT_DOUBLE_EQ(placement.width, 42 + 4 + 24 + 4 + 30);
    ASSERT_EQ(placement.frames.size(), 3u);
    EXPECT_EQ(placement.frames[0], QRectF(62, 0, 42, kThickness));
    EXPECT_EQ(placement.frames[1], QRectF(34, 0, 24, kThickness));
    EXPECT_EQ(placement.frames[2], QRectF(0, 0, 30, kThickness));
}

TEST(OwnBarLayout, HiddenItemsTakeNoSpaceAndNoGap) {
    const auto placement =
        OwnBarLayout::layout({fixed(42), fixed(24, false), fixed(30)}, kThickness, 4.0);

    // With item 1 hidden only one gap remains, so the width is 42+4+30 = 76 and item 0 moves from
    // 62 to 34.
    EXPECT_DOUBLE_EQ(placement.width, 42 + 4 + 30);
    EXPECT_EQ(placement.frames[0], QRectF(34, 0, 42, kThickness));
    EXPECT_FALSE(placement.frames[1].has_value());
    EXPECT_EQ(placement.frames[2], QRectF(0, 0, 30, kThickness));

    // When every entry is hidden the width is 0 and no entry gets a frame.
    const auto none = OwnBarLayout::layout({fixed(42, false)}, kThickness, 4.0);
    EXPECT_DOUBLE_EQ(none.width, 0.0);
    EXPECT_FALSE(none.frames[0].has_value());
}

TEST(OwnBarLayout, ResolvesSquareVariableAndNonsenseLengths) {
    // A square item takes the bar's thickness and ignores its content width of 99. A variable item
    // takes its content width, here 37.5.
    EXPECT_DOUBLE_EQ(
        OwnBarLayout::resolvedLength({StatusItem::kSquareLength, true, 99}, kThickness),
        kThickness);
    EXPECT_DOUBLE_EQ(
        OwnBarLayout::resolvedLength({StatusItem::kVariableLength, true, 37.5}, kThickness), 37.5);
    // A variable item with nothing in it still shows a sliver that can be clicked.
    EXPECT_DOUBLE_EQ(
        OwnBarLayout::resolvedLength({StatusItem::kVariableLength, true, 0}, kThickness),
        OwnBarLayout::kEmptyItemWidth);
    // Lengths no caller should send fall back to the content, never to a negative width.
    EXPECT_DOUBLE_EQ(OwnBarLayout::resolvedLength({-7.0, true, 20}, kThickness), 20);
    EXPECT_DOUBLE_EQ(OwnBarLayout::resolvedLength(
                         {std::numeric_limits<double>::quiet_NaN(), true, 20}, kThickness),
                     20);
    EXPECT_DOUBLE_EQ(OwnBarLayout::resolvedLength(
                         {std::numeric_limits<double>::infinity(), true, 20}, kThickness),
                     20);
    // An explicit zero is kept as zero, unlike an empty variable item, which gets kEmptyItemWidth.
    EXPECT_DOUBLE_EQ(OwnBarLayout::resolvedLength({0.0, true, 20}, kThickness), 0.0);
}

TEST(OwnBarLayout, HitTestingFindsTheItemUnderThePointAndNothingInGaps) {
    const auto placement =
        OwnBarLayout::layout({fixed(42), fixed(24, false), fixed(30)}, kThickness, 4.0);
    // Item 2 covers [0, 30), the gap [30, 34), item 0 [34, 76).
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {0, 0}), 2u);
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {29.9, 23.9}), 2u);
    // Frames are half-open. x 30 is past item 2 and inside the gap, x 76 is past item 0, and y 24
    // and y -1 fall outside the 24-high strip.
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {30, 10}), std::nullopt);
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {34, 10}), 0u);
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {76, 10}), std::nullopt);
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {50, 24}), std::nullopt);
    EXPECT_EQ(OwnBarLayout::itemAt(placement.frames, {50, -1}), std::nullopt);
}
