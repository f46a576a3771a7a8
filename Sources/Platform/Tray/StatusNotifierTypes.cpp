#include "Tray/StatusNotifierTypes.h"

#include <QtEndian>

namespace velto::platform {

TrayPixmap TrayPixmap::fromImage(const QImage& image) {
    // Icons are painted premultiplied: such an image, or a straight or opaque one, is
    // read as it is, in one pass; any other format is converted first.
    const QImage::Format format = image.format();
    const bool readable = format == QImage::Format_ARGB32_Premultiplied ||
                          format == QImage::Format_ARGB32 || format == QImage::Format_RGB32;
    const QImage source = readable ? image : image.convertToFormat(QImage::Format_ARGB32);
    const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
    TrayPixmap pixmap{source.width(), source.height(), {}};
    pixmap.pixels.resize(qsizetype(source.width()) * source.height() * 4);
    // An ARGB32 pixel is the word 0xAARRGGBB: in network byte order its bytes are
    // A, R, G, B, which is what the protocol wants. Most pixels of an icon are clear
    // or opaque, where premultiplied and straight are the same.
    char* out = pixmap.pixels.data();
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x, out += 4) {
            QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (premultiplied && alpha != 255)
                pixel = alpha == 0 ? 0 : qUnpremultiply(pixel);
            qToBigEndian<quint32>(pixel, out);
        }
    }
    return pixmap;
}

QImage TrayPixmap::toImage() const {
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
