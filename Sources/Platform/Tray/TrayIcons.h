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
 * draw at (Plasma, waybar), or the largest (Xfce), and draw it square; a host
 * with room beside the icon shows the label there. An item with a picture
 * offers it as a square at each icon height and one large square for hosts
 * that take the largest image: no wide image, which no host shows as such and
 * which would cost as much again to draw on every change. An item without a
 * picture offers its button as drawn, and scaled into squares.
 */
namespace TrayIcons {

/// The icon heights hosts ask for.
inline constexpr std::array<int, 4> kHeights{16, 22, 24, 32};
/// The side of the large square.
inline constexpr int kLargeSquare = 64;

/// Every size a picture is asked for, in the order the images are offered: a square at
/// each height, then the large square.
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
