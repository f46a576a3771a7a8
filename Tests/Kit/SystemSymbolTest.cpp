#include <QImage>
#include <VeltoPluginKit/SystemSymbol.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

struct Coverage {
    int painted = 0;
    int offColour = 0;
    QRect bounds;
};

Coverage coverageOf(const QPixmap& pixmap, const QColor& colour) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Coverage coverage;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++coverage.painted;
            coverage.bounds |= QRect(x, y, 1, 1);
            // Tinted means the colour itself wherever anything is drawn, at any alpha.
            if (pixel.alpha() > 40 && (std::abs(pixel.red() - colour.red()) > 8 ||
                                       std::abs(pixel.green() - colour.green()) > 8 ||
                                       std::abs(pixel.blue() - colour.blue()) > 8))
                ++coverage.offColour;
        }
    return coverage;
}

TEST(SystemSymbolTest, EverySymbolIsDrawnInsideItsSquareInTheTint) {
    const QColor tint(30, 120, 200);
    for (const char* name :
         {"cpu", "memorychip", "network", "arrow.down", "arrow.up", "gearshape", "thermometer"}) {
        const QString symbol = QString::fromLatin1(name);
        ASSERT_TRUE(SystemSymbol::exists(symbol)) << name;
        const QPixmap pixmap = SystemSymbol::pixmap(symbol, 16, tint, 2.0);
        EXPECT_EQ(pixmap.size(), QSize(32, 32)) << name;
        EXPECT_EQ(pixmap.devicePixelRatio(), 2.0) << name;
        const Coverage coverage = coverageOf(pixmap, tint);
        // Drawn, not filled: a symbol covers a fair part of its square and no more.
        EXPECT_GT(coverage.painted, 32 * 32 / 10) << name;
        EXPECT_LT(coverage.painted, 32 * 32 * 9 / 10) << name;
        EXPECT_EQ(coverage.offColour, 0) << name;
        EXPECT_GE(coverage.bounds.width(), 32 / 2) << name;
        EXPECT_GE(coverage.bounds.height(), 32 / 2) << name;
    }
}

TEST(SystemSymbolTest, TheArrowsMirrorEachOther) {
    const QImage down = SystemSymbol::pixmap(QStringLiteral("arrow.down"), 16, Qt::black).toImage();
    const QImage up = SystemSymbol::pixmap(QStringLiteral("arrow.up"), 16, Qt::black).toImage();
    // The head is at the bottom for down and at the top for up.
    const auto inkInRows = [](const QImage& image, int from, int to) {
        int ink = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 0;
        return ink;
    };
    EXPECT_GT(inkInRows(down, 10, 16), inkInRows(down, 0, 6));
    EXPECT_GT(inkInRows(up, 0, 6), inkInRows(up, 10, 16));
}

QImage alphaOf(const QPixmap& pixmap) {
    return pixmap.toImage()
        .convertToFormat(QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_Alpha8);
}

TEST(SystemSymbolTest, AskingAgainGivesTheSameShapeInTheNewTintAndSize) {
    const QString cpu = QStringLiteral("cpu");
    const QColor green(40, 160, 60), red(210, 40, 30);
    const QPixmap first = SystemSymbol::pixmap(cpu, 13, green);
    // Another tint of the same symbol: the shape stays, and no pixel keeps the first tint.
    const QPixmap again = SystemSymbol::pixmap(cpu, 13, red);
    EXPECT_EQ(alphaOf(again), alphaOf(first));
    EXPECT_EQ(coverageOf(again, red).offColour, 0);
    // Tinting the second did not tint the first behind its back.
    EXPECT_EQ(coverageOf(first, green).offColour, 0);
    EXPECT_EQ(coverageOf(SystemSymbol::pixmap(cpu, 13, green), green).offColour, 0);

    // Another size, or another symbol at the size, is another shape.
    const QPixmap larger = SystemSymbol::pixmap(cpu, 13, red, 2.0);
    EXPECT_EQ(larger.size(), QSize(26, 26));
    EXPECT_GT(coverageOf(larger, red).painted, coverageOf(again, red).painted * 3);
    const QPixmap chip = SystemSymbol::pixmap(QStringLiteral("memorychip"), 13, red);
    EXPECT_NE(alphaOf(chip), alphaOf(again));
    EXPECT_EQ(alphaOf(SystemSymbol::pixmap(cpu, 13, green)), alphaOf(first));
}

TEST(SystemSymbolTest, ManySizesInTurnEachKeepTheirOwnShape) {
    // More sizes than are kept at once, twice round: each answer fits what was asked.
    for (int round = 0; round < 2; ++round)
        for (int size = 8; size < 40; ++size) {
            const QPixmap pixmap = SystemSymbol::pixmap(QStringLiteral("network"), size, Qt::blue);
            ASSERT_EQ(pixmap.size(), QSize(size, size)) << size;
            const Coverage coverage = coverageOf(pixmap, Qt::blue);
            EXPECT_GE(coverage.bounds.width(), size * 3 / 4) << size;
            EXPECT_EQ(coverage.offColour, 0) << size;
        }
}

TEST(SystemSymbolTest, AnUnknownNameGivesATransparentSquare) {
    EXPECT_FALSE(SystemSymbol::exists(QStringLiteral("cpu.fill")));
    const QPixmap pixmap = SystemSymbol::pixmap(QStringLiteral("cpu.fill"), 12, Qt::red);
    EXPECT_EQ(pixmap.size(), QSize(12, 12));
    EXPECT_EQ(coverageOf(pixmap, Qt::red).painted, 0);
    // A size of nothing still gives one pixel, never a null pixmap.
    EXPECT_EQ(SystemSymbol::pixmap(QStringLiteral("cpu"), 0, Qt::red).size(), QSize(1, 1));
}

} // namespace
} // namespace velto
