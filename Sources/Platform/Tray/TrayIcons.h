#pragma once

#include "Tray/StatusNotifierTypes.h"

#include <QImage>
#include <QSize>
#include <array>
#include <vector>

class QWidget;

namespace velto::platform {

class StatusItemPicture;

/**
 * The images a tray item offers. Hosts pick the image nearest the size they
 * draw at, or the largest; most draw it square. An item with a picture offers
 * it drawn at each icon height, square and wide, and one large square for
 * hosts that take the largest image; an item without one offers its button as
 * drawn, scaled.
 */
namespace TrayIcons {

/// The icon heights hosts ask for.
inline constexpr std::array<int, 4> kHeights{16, 22, 24, 32};
/// The side of the large square, larger in area than any wide image.
inline constexpr int kLargeSquare = 64;
/// How much wider than tall a wide image is.
inline constexpr double kWideAspect = 2.5;

/// Every size a picture is asked for, in the order the images are offered: a square at
/// each height, a wide image at each height, then the large square.
std::vector<QSize> pictureSizes();

/// @p picture drawn at each of pictureSizes(); sizes it leaves null are left out.
TrayPixmapList ofPicture(const StatusItemPicture& picture);

/// @p view as drawn, with a transparent background, scaled to @p height pixels.
QImage drawn(QWidget& view, int height);
/// @p image scaled to fit a square of @p size pixels, centred.
QImage squared(const QImage& image, int size);

/**
 * @p view as drawn at each height and, beside each drawing wider than tall, the same
 * scaled into a square: the square ones first. @p largest is @p view drawn at the
 * greatest height (drawn(view, kHeights.back())), which the caller has already made to
 * tell whether anything changed.
 */
TrayPixmapList ofView(QWidget& view, const QImage& largest);

} // namespace TrayIcons
} // namespace velto::platform
