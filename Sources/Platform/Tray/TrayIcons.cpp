/*
 * Turns an item's picture, or its drawn button, into the images a tray item offers. A picture goes
 * through ofPicture, which asks pictureSizes for the square heights plus, on a scaled screen, one
 * large square, then paints them side by side on one sheet and cuts out one pixmap for each size
 * it painted. A view goes through ofView, which draws it at each height with drawn and puts a
 * centred square from squared before each wider drawing.
 */
#include "Tray/TrayIcons.h"

#include "StatusBar/StatusItemPicture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace velto::platform::TrayIcons {

int largeSquare(qreal ratio) {
    // The negated test also sends a NaN ratio to 0. Example: ratio 2 gives lround(32 × 2) = 64,
    // and ratio 12 is capped at 8, giving 256.
    if (!(ratio > 1.0))
        return 0;
    return static_cast<int>(std::lround(kHeights.back() * std::min<qreal>(ratio, 8.0)));
}

qreal screensRatio() {
    // Starting at 1 means a screen below ratio 1 never lowers the result.
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

std::vector<QSize> pictureSizes(qreal ratio) {
    std::vector<QSize> sizes;
    for (const int height : kHeights)
        sizes.emplace_back(height, height);
    // At ratio 1.01 the side is lround(32.32) = 32, no larger than the greatest height, so it is
    // left out as well.
    if (const int side = largeSquare(ratio); side > kHeights.back())
        sizes.emplace_back(side, side);
    return sizes;
}

TrayPixmapList ofPicture(const StatusItemPicture& picture, qreal ratio, QImage* kept) {
    // Every size side by side in one image, with one painter: making an image and starting
    // a painter on it cost more than painting a small icon.
    const std::vector<QSize> sizes = pictureSizes(ratio);
    QSize whole(0, 0);
    for (const QSize size : sizes)
        whole = QSize(whole.width() + size.width(), std::max(whole.height(), size.height()));
    QImage own;
    QImage& sheet = kept ? *kept : own;
    // A kept sheet of the right size and format is reused as is; only the fill clears it.
    if (sheet.size() != whole || sheet.format() != QImage::Format_ARGB32_Premultiplied)
        sheet = QImage(whole, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    std::vector<QRect> painted;
    QPainter painter(&sheet);
    int left = 0;
    for (const QSize size : sizes) {
        const QRect place(QPoint(left, 0), size);
        left += size.width();
        painter.save();
        painter.setClipRect(place);
        painter.translate(place.topLeft());
        if (picture.paint(painter, size))
            painted.push_back(place);
        painter.restore();
    }
    painter.end();
    // Converted to straight alpha once, so every pixmap is cut from the same image.
    const QImage straight = sheet.convertToFormat(QImage::Format_ARGB32);
    TrayPixmapList list;
    for (const QRect& place : painted)
        list.append(TrayPixmap::fromImage(straight, place));
    return list;
}

QImage drawn(QWidget& view, int height) {
    // A view of no height is drawn unscaled rather than divided by zero.
    const double scale = view.height() > 0 ? double(height) / view.height() : 1.0;
    const int width = std::max(1, static_cast<int>(std::ceil(view.width() * scale)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage squared(const QImage& image, int size) {
    QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (image.isNull() || size <= 0)
        return square;
    const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return square;
}

TrayPixmapList ofView(QWidget& view, const QImage& largest) {
    std::array<QImage, kHeights.size()> images;
    // The greatest height is already drawn, so the loop below draws only the three smaller ones.
    images.back() = largest;
    for (std::size_t i = 0; i + 1 < kHeights.size(); ++i)
        images[i] = drawn(view, kHeights[i]);
    TrayPixmapList list;
    // A drawing that is square already, like the gear, stays as drawn.
    for (std::size_t i = 0; i < kHeights.size(); ++i) {
        if (images[i].width() > kHeights[i])
            list.append(TrayPixmap::fromImage(squared(images[i], kHeights[i])));
    }
    for (const QImage& image : images)
        list.append(TrayPixmap::fromImage(image));
    return list;
}

} // namespace velto::platform::TrayIcons
