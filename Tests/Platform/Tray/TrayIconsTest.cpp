/*
 * Checks the images TrayIcons makes for a tray host. A picture is drawn as squares at the fixed
 * heights in kHeights. On a scaled screen it adds one large square last: the ratios 2.0, 1.5 and
 * 1.25 give sides of 64, 48 and 40. A view without a picture is offered as squares and, when it is
 * wider than tall, also at its own proportions.
 */
#include "FakePicture.h"
#include "InkBounds.h"

#include <QLabel>
#include <Tray/TrayIcons.h>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

using namespace velto::platform;
using velto::test::inkBounds;

TEST(TrayIcons, APictureIsDrawnAsASquareAtEveryHeightAndLargeOnlyOnAScaledScreen) {
    velto::test::FakePicture picture(37);
    const TrayPixmapList list = TrayIcons::ofPicture(picture, 1.0);
    ASSERT_EQ(list.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const int height = TrayIcons::kHeights[std::size_t(i)];
        EXPECT_EQ(QSize(list[i].width, list[i].height), QSize(height, height));
    }
    // picture.icons counts the draws the picture was asked for, so four means no large square was
    // drawn at ratio 1.
    EXPECT_EQ(picture.icons, 4) << "nothing is drawn that no host at scale 1 takes";

    // On a scaled screen, hosts that take the largest image find the greatest height at
    // the screen's scale, last.
    for (const auto& [ratio, side] : {std::pair{2.0, 64}, {1.5, 48}, {1.25, 40}}) {
        // A fresh picture per ratio keeps each icons count separate.
        velto::test::FakePicture scaled(37);
        const TrayPixmapList offered = TrayIcons::ofPicture(scaled, ratio);
        // Five images: the four fixed heights, then the large square appended last.
        ASSERT_EQ(offered.size(), 5) << ratio;
        EXPECT_EQ(QSize(offered[4].width, offered[4].height), QSize(side, side)) << ratio;
        EXPECT_EQ(scaled.icons, 5) << ratio;
    }
    // A zero or NaN ratio yields no large size at all.
    EXPECT_EQ(TrayIcons::largeSquare(0.0), 0) << "a ratio the screen does not know";
    EXPECT_EQ(TrayIcons::largeSquare(std::nan("")), 0);
    // At ratio 100 the side is held at 256 instead of growing with the ratio.
    EXPECT_EQ(TrayIcons::largeSquare(100.0), 256) << "a runaway ratio draws no vast image";

    // Sizes a picture has nothing for are left out.
    velto::test::FakePicture partial(37, 22);
    // At ratio 2 five sizes are asked for, and the picture has nothing at height 22, so that one
    // is dropped and four remain.
    const TrayPixmapList drawn = TrayIcons::ofPicture(partial, 2.0);
    ASSERT_EQ(drawn.size(), 4);
    for (const TrayPixmap& pixmap : drawn)
        EXPECT_NE(pixmap.height, 22);
}

TEST(TrayIcons, AViewWithoutAPictureIsOfferedAsDrawnAndScaledIntoSquares) {
    QLabel wide(QStringLiteral("37% used"));
    wide.setGeometry(0, 0, 60, 24);
    // drawn renders the 60×24 label at the greatest height, and ofView turns that one drawing into
    // the list.
    const TrayPixmapList list =
        TrayIcons::ofView(wide, TrayIcons::drawn(wide, TrayIcons::kHeights.back()));
    // Eight images: four squares, then four copies at the view's own proportions.
    ASSERT_EQ(list.size(), 8);
    for (int i = 0; i < 4; ++i) {
        const int height = TrayIcons::kHeights[std::size_t(i)];
        EXPECT_EQ(QSize(list[i].width, list[i].height), QSize(height, height));
        // The wide copies keep the 60:24 shape with integer division: a height h gives a width of
        // h*60/24, so 24 would give 60.
        EXPECT_EQ(QSize(list[i + 4].width, list[i + 4].height), QSize(height * 60 / 24, height));
        // The drawing, whole, in the middle of the square.
        const QRect ink = inkBounds(list[i].toImage());
        ASSERT_FALSE(ink.isEmpty()) << height;
        // The ink centre must lie within a fifth of the side from the middle, so the drawing is
        // centred in the square and not pinned to a corner.
        EXPECT_NEAR(ink.center().x(), height / 2.0, height * 0.2) << height;
        EXPECT_NEAR(ink.center().y(), height / 2.0, height * 0.2) << height;
        EXPECT_FALSE(inkBounds(list[i + 4].toImage()).isEmpty()) << height;
    }

    // A view that is square already is offered only as drawn.
    QLabel square(QStringLiteral("\u2699"));
    square.setGeometry(0, 0, 24, 24);
    // A 24×24 view needs no wide copy, so only the four squares remain.
    EXPECT_EQ(TrayIcons::ofView(square, TrayIcons::drawn(square, 32)).size(), 4);
}
