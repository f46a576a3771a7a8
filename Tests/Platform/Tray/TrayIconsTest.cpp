#include "FakePicture.h"
#include "InkBounds.h"

#include <QLabel>
#include <Tray/TrayIcons.h>
#include <gtest/gtest.h>

using namespace velto::platform;
using velto::test::inkBounds;

TEST(TrayIcons, APictureIsDrawnAsASquareAtEveryHeightThenLarge) {
    velto::test::FakePicture picture(37);
    const TrayPixmapList list = TrayIcons::ofPicture(picture);
    ASSERT_EQ(list.size(), 5);
    for (int i = 0; i < 4; ++i) {
        const int height = TrayIcons::kHeights[std::size_t(i)];
        EXPECT_EQ(QSize(list[i].width, list[i].height), QSize(height, height));
    }
    // Hosts that take the largest image find the large square.
    EXPECT_EQ(QSize(list[4].width, list[4].height),
              QSize(TrayIcons::kLargeSquare, TrayIcons::kLargeSquare));
    EXPECT_EQ(picture.icons, 5);

    // Sizes a picture has nothing for are left out.
    velto::test::FakePicture partial(37, 22);
    const TrayPixmapList drawn = TrayIcons::ofPicture(partial);
    ASSERT_EQ(drawn.size(), 4);
    for (const TrayPixmap& pixmap : drawn)
        EXPECT_NE(pixmap.height, 22);
}

TEST(TrayIcons, AViewWithoutAPictureIsOfferedAsDrawnAndScaledIntoSquares) {
    QLabel wide(QStringLiteral("37% used"));
    wide.setGeometry(0, 0, 60, 24);
    const TrayPixmapList list =
        TrayIcons::ofView(wide, TrayIcons::drawn(wide, TrayIcons::kHeights.back()));
    ASSERT_EQ(list.size(), 8);
    for (int i = 0; i < 4; ++i) {
        const int height = TrayIcons::kHeights[std::size_t(i)];
        EXPECT_EQ(QSize(list[i].width, list[i].height), QSize(height, height));
        EXPECT_EQ(QSize(list[i + 4].width, list[i + 4].height), QSize(height * 60 / 24, height));
        // The drawing, whole, in the middle of the square.
        const QRect ink = inkBounds(list[i].toImage());
        ASSERT_FALSE(ink.isEmpty()) << height;
        EXPECT_NEAR(ink.center().x(), height / 2.0, height * 0.2) << height;
        EXPECT_NEAR(ink.center().y(), height / 2.0, height * 0.2) << height;
        EXPECT_FALSE(inkBounds(list[i + 4].toImage()).isEmpty()) << height;
    }

    // A view that is square already is offered only as drawn.
    QLabel square(QStringLiteral("\u2699"));
    square.setGeometry(0, 0, 24, 24);
    EXPECT_EQ(TrayIcons::ofView(square, TrayIcons::drawn(square, 32)).size(), 4);
}
