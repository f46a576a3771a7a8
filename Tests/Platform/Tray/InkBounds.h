#pragma once

#include <QImage>
#include <QRect>

namespace velto::test {

/// The smallest rectangle holding every pixel of @p image that is not clear.
inline QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace velto::test
