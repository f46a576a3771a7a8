#pragma once

// A picture the tray tests set: a plain square of a colour the test picks, its value as
// the label, and counts of how often the tray asked.

#include <QColor>
#include <QImage>
#include <StatusBar/StatusItemPicture.h>

namespace velto::test {

class FakePicture final : public platform::StatusItemPicture {
public:
    explicit FakePicture(int shown, int leftOut = 0) : value(shown), leaveOut(leftOut) {}

    QByteArray face() const override {
        ++faces;
        return QByteArray::number(value);
    }
    QImage icon(QSize pixels) const override {
        ++icons;
        if (pixels.height() == leaveOut)
            return QImage();
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(value % 360, 200, 200));
        return image;
    }
    QString label() const override { return QString::number(value) + QLatin1Char('%'); }
    QString description() const override {
        return QStringLiteral("Load: ") + QString::number(value) + QLatin1Char('%');
    }

    int value;
    /// A height it has nothing for.
    int leaveOut;
    mutable int faces = 0;
    mutable int icons = 0;
};

} // namespace velto::test
