#include "StatusBar/StatusItem.h"

#include "StatusBar/StatusItemPicture.h"

namespace velto::platform {

StatusItem::~StatusItem() = default;

void StatusItem::setPicture(std::shared_ptr<StatusItemPicture>) {}

void StatusItem::pictureChanged() {}

StatusItemPicture::~StatusItemPicture() = default;

} // namespace velto::platform
