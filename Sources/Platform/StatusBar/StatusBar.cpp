/*
 * Holds only the out-of-line virtual destructor of the status bar interface.
 */
#include "StatusBar/StatusBar.h"

namespace velto::platform {

StatusBar::~StatusBar() = default;

} // namespace velto::platform
