#include "StatusBar/StatusItem.h"

namespace velto::platform {

StatusItem::~StatusItem() = default;

} // namespace velto::platform
