/*
 * Converts between QImage and the tray protocol's pixmap layout: rows of 32-bit ARGB words stored
 * big-endian, so each pixel's bytes run A, R, G, B.
 */
#include "Tray/StatusNotifierTypes.h"

#include <QtEndian>

namespace velto::platform {

TrayPixmap TrayPixmap::fromImage(const QImage& image) {
    return fromImage(image, image.rect());
}

TrayPixmap TrayPixmap::fromImage(const QImage& image, QRect part) {
    // The part is clipped to the image first. For a 10x10 image, part (8,8,5,5) becomes 2x2, and a
    // part lying wholly outside gives a 0x0 pixmap with no bytes.
    part &= image.rect();
    if (part.isEmpty())
        return TrayPixmap{0, 0, {}};
    // Converting to ARGB32 also undoes premultiplication.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    TrayPixmap pixmap{part.width(), part.height(), {}};
    const qsizetype rowBytes = qsizetype(part.width()) * 4;
    pixmap.pixels.resize(rowBytes * part.height());
    // An ARGB32 pixel is the word 0xAARRGGBB: in network byte order its bytes
    // are A, R, G, B, which is what the protocol wants.
    char* out = pixmap.pixels.data();
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y)) + part.left();
        qToBigEndian<quint32>(line, part.width(), out);
        out += rowBytes;
    }
    return pixmap;
}

QImage TrayPixmap::toImage() const {
    // The byte count must match the size exactly; a 2x2 pixmap needs 16 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const unsigned char*>(pixels.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 4)
            line[x] = qRgba(in[1], in[2], in[3], in[0]);
    }
    return image;
}

} // namespace velto::platform
