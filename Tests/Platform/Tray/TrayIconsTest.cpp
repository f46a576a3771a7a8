#include "FakePicture.h"

#include <QLabel>
#include <Tray/TrayIcons.h>
#include <gtest/gtest.h>

using namespace velto::platform;

namespace {

// The smallest rectangle holding every pixel that is not clear.
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

TEST(TrayIcons, APictureIsDrawnSquareAndWideAtEveryHeightThenLarge) {
    velto::test::FakePicture picture(37);
    const TrayPixmapList list = TrayIcons::ofPicture(picture);
    ASSERT_EQ(list.size(), 9);
    for (int i = 0; i < 4; ++i) {
        const int height = TrayIcons::kHeights[std::size_t(i)];
        EXPECT_EQ(QSize(list[i].width, list[i].height), QSize(height, height));
        EXPECT_EQ(list[i + 4].height, height);
        EXPECT_GT(list[i + 4].width, 2 * height);
    }
    // Hosts that take the largest image find a square there, not a wide one they would
    // shrink to a sliver.
    EXPECT_EQ(list[8].width, list[8].height);
    for (int i = 0; i < 8; ++i)
        EXPECT_GT(list[8].width * list[8].height, list[i].width * list[i].height) << i;
    EXPECT_EQ(picture.icons, 9);

    // Sizes a picture has nothing for are left out.
    velto::test::FakePicture squareOnly(37, false);
    const TrayPixmapList squares = TrayIcons::ofPicture(squareOnly);
    ASSERT_EQ(squares.size(), 5);
    for (const TrayPixmap& pixmap : squares)
        EXPECT_EQ(pixmap.width, pixmap.height);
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
