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
 * The images a tray item offers. Hosts pick one by a rule of their own (Plasma
 * and waybar the one nearest the size they draw at) and draw it square; a host
 * with room beside the icon shows the label there. An item with a picture
 * offers it as a square at each icon height and, on a scaled screen, one large
 * square for hosts that draw at the screen's scale: no wide image, which no
 * host shows as such and which would cost as much again to draw on every
 * change. An item without a picture offers its button as drawn, and scaled
 * into squares.
 */
namespace TrayIcons {

/// The icon heights hosts ask for.
inline constexpr std::array<int, 4> kHeights{16, 22, 24, 32};
/**
 * The side of the large square on screens of @p ratio device pixels to a pixel: the greatest
 * height at that ratio (a ratio above 8 counts as 8); 0 (none) at ratio 1 and below. There, panels
 * draw tray icons at the greatest height or below unless a person sets them larger, and a large
 * square drawn at every change and sent to every host that reads the item would cost more than all
 * the heights together.
 */
int largeSquare(qreal ratio);

/// The highest device pixel ratio among the session's screens; 1 without a screen.
qreal screensRatio();

/// Every size a picture is asked for on screens of @p ratio, in the order the images are
/// offered: a square at each height, then the large square where there is one.
std::vector<QSize> pictureSizes(qreal ratio);

/// @p picture painted at each of pictureSizes(@p ratio); sizes it has nothing for are left
/// out. @p sheet, where given, is the image they are painted in side by side, kept by the
/// caller from one change to the next so that it and its paint engine are made once.
TrayPixmapList ofPicture(const StatusItemPicture& picture, qreal ratio, QImage* sheet = nullptr);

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
