#include <QPainter>
#include <Tray/StatusNotifierTypes.h>
#include <Tray/TrayLabel.h>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace velto::platform;

TEST(TrayLabel, GuideOnlyGrowsSoTheHostsWidthStaysSteady) {
    QString guide = TrayLabel::guide(QStringLiteral("7%"), {});
    EXPECT_EQ(guide, QStringLiteral("8%"));
    guide = TrayLabel::guide(QStringLiteral("100%"), guide);
    EXPECT_EQ(guide, QStringLiteral("888%"));
    EXPECT_EQ(TrayLabel::guide(QStringLiteral("5%"), guide), QStringLiteral("888%"));
}

TEST(TrayPixmap, CarriesStraightAlphaArgbInNetworkByteOrder) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xff));
    image.setPixel(1, 0, qRgba(0x80, 0x40, 0x20, 0x80));
    const TrayPixmap pixmap = TrayPixmap::fromImage(image);
    ASSERT_EQ(pixmap.pixels.size(), 8);
    EXPECT_EQ(pixmap.pixels.left(4), QByteArray::fromHex("ff112233"));
    EXPECT_EQ(pixmap.pixels.mid(4), QByteArray::fromHex("80804020"));
    EXPECT_EQ(pixmap.toImage().pixel(1, 0), image.pixel(1, 0));

    // Premultiplied input is straightened; a short byte count is no image.
    const TrayPixmap fromPremultiplied =
        TrayPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(fromPremultiplied.pixels.mid(4, 1), QByteArray::fromHex("80"));
    EXPECT_NEAR(static_cast<unsigned char>(fromPremultiplied.pixels[5]), 0x80, 1);
    EXPECT_TRUE((TrayPixmap{2, 2, QByteArray(3, '\0')}).toImage().isNull());
}

// What Qt's own conversion to straight ARGB32 gives, in the protocol's byte order.
QByteArray straightBytes(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            bytes += char(qAlpha(pixel));
            bytes += char(qRed(pixel));
            bytes += char(qGreen(pixel));
            bytes += char(qBlue(pixel));
        }
    return bytes;
}

TEST(TrayPixmap, EveryFormatGivesTheBytesOfQtsOwnStraightening) {
    // Antialiased edges and a translucent fill over a clear background, as icons are
    // painted: every alpha from clear to opaque occurs.
    QImage painted(24, 24, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 90, 30, 160));
        painter.setPen(QPen(QColor(20, 140, 250), 1.5));
        painter.drawEllipse(QRectF(2.3, 1.7, 19.1, 20.4));
        painter.fillRect(QRectF(0, 20, 24, 4), QColor(255, 255, 255, 3));
    }
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGB32,
          QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB888,
          QImage::Format_Grayscale8}) {
        const QImage image = painted.convertToFormat(format);
        const TrayPixmap pixmap = TrayPixmap::fromImage(image);
        EXPECT_EQ(pixmap.width, 24) << format;
        EXPECT_EQ(pixmap.height, 24) << format;
        // Qt rounds straightened colours up or down depending on the processor's
        // instructions: a colour may be one off, nothing else.
        const QByteArray expected = straightBytes(image);
        ASSERT_EQ(pixmap.pixels.size(), expected.size()) << format;
        int differing = 0;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const int got = uchar(pixmap.pixels[i]);
            const int wanted = uchar(expected[i]);
            const bool alpha = i % 4 == 0;
            if (alpha ? got != wanted : std::abs(got - wanted) > 1)
                ++differing;
        }
        EXPECT_EQ(differing, 0) << format;
    }
    // A null image is an empty pixmap, not a crash.
    const TrayPixmap none = TrayPixmap::fromImage(QImage());
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.pixels.isEmpty());
}
