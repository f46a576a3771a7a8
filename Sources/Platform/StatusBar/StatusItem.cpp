/*
 * Gives status items do-nothing defaults for taking a picture, and gives pictures a default paint
 * that asks icon() for an image and draws it into the requested pixel rectangle at the origin.
 */
#include "StatusBar/StatusItem.h"

#include "StatusBar/StatusItemPicture.h"

#include <QPainter>

namespace velto::platform {

StatusItem::~StatusItem() = default;

void StatusItem::setPicture(std::shared_ptr<StatusItemPicture>) {}

void StatusItem::pictureChanged() {}

StatusItemPicture::~StatusItemPicture() = default;

bool StatusItemPicture::paint(QPainter& painter, QSize pixels) const {
    const QImage image = icon(pixels);
    if (image.isNull())
        return false;
    painter.drawImage(QRect(QPoint(0, 0), pixels), image);
    return true;
}

} // namespace velto::platform
