#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

namespace velto::platform {

/**
 * What a tray shows for a status item, supplied by whoever knows what the item
 * stands for, in place of a drawing of its button: an icon drawn at the size a
 * tray asks for, and the words beside it. A back end that draws its buttons
 * itself (velto's own bar) has no use for it.
 *
 * The tray asks for face() first and draws again only when it differs from
 * the face it drew last, so face() must change whenever icon() would draw
 * something else at any size, and should stay the same otherwise. The icons
 * it then asks for show what that face told of.
 */
class StatusItemPicture {
public:
    virtual ~StatusItemPicture();

    /// What the icon shows now, in any form that compares equal exactly when it looks the same.
    virtual QByteArray face() const = 0;
    /// The icon at @p pixels, square or wider than tall, transparent where nothing is drawn;
    /// a null image where the picture has nothing to offer at that size.
    virtual QImage icon(QSize pixels) const = 0;
    /// Paints the icon at @p pixels with @p painter, its top left corner at the painter's
    /// origin, over a transparent image; false, painting nothing, where icon() would give
    /// a null image. The tray paints every size into one image this way. By default it
    /// draws icon(); a picture that can paint straight away saves an image per size.
    virtual bool paint(QPainter& painter, QSize pixels) const;
    /// The short text a tray may show beside the icon.
    virtual QString label() const = 0;
    /// A line or a few for the item's tool tip.
    virtual QString description() const = 0;

protected:
    StatusItemPicture() = default;
    StatusItemPicture(const StatusItemPicture&) = delete;
    StatusItemPicture& operator=(const StatusItemPicture&) = delete;
};

} // namespace velto::platform
