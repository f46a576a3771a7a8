/*
 * Holds only the out-of-line virtual destructor of the status bar button interface.
 */
#include "StatusBar/StatusBarButton.h"

namespace velto::platform {

StatusBarButton::~StatusBarButton() = default;

} // namespace velto::platform
