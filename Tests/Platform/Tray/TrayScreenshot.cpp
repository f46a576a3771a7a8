// Saves what an X display shows, for the end-to-end runs in a real tray host:
//   tray-screenshot FILE.png [x y width height [scale]]
// A scale above 1 enlarges the area pixel for pixel, so that a person can see
// each pixel of a small icon. Runs on the display in DISPLAY; exits 1 when it
// cannot grab or save.
//   tray-screenshot --count FILE.png RRGGBB [tolerance]
// prints how many pixels of a saved image lie within the tolerance (default 24)
// of the colour in every channel.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int countColour(const QStringList& arguments) {
    const QImage image(arguments[2]);
    const QColor colour(QLatin1Char('#') + arguments[3]);
    const int tolerance = arguments.size() > 4 ? arguments[4].toInt() : 24;
    if (image.isNull() || !colour.isValid())
        return 1;
    long found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            found += std::abs(pixel.red() - colour.red()) <= tolerance &&
                     std::abs(pixel.green() - colour.green()) <= tolerance &&
                     std::abs(pixel.blue() - colour.blue()) <= tolerance;
        }
    std::printf("%ld\n", found);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string_view(argv[1]) == "--count") {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return countColour(arguments);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2 && arguments.size() != 6 && arguments.size() != 7) {
        std::fprintf(stderr, "usage: tray-screenshot FILE.png [x y width height [scale]]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    QRect area = screen->geometry();
    if (arguments.size() >= 6)
        area = QRect(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(),
                     arguments[5].toInt());
    QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const int scale = arguments.size() == 7 ? arguments[6].toInt() : 1;
    if (!shot.isNull() && scale > 1)
        shot = shot.scaled(shot.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return !shot.isNull() && shot.save(arguments[1]) ? 0 : 1;
}
