#include "Popovers/OutsidePress.h"

namespace velto::platform::OutsidePress {

bool isWheel(std::uint32_t button) {
    return button >= 4 && button <= 7;
}

bool closesPopover(std::uint32_t button, std::uint32_t windowUnderPointer,
                   std::uint32_t popoverWindow) {
    if (isWheel(button) || button == 0)
        return false;
    return popoverWindow == 0 || windowUnderPointer != popoverWindow;
}

bool isClickThatClosedIt(bool closedThisOne, std::int64_t sinceMilliseconds,
                         std::int64_t withinMilliseconds) {
    // A clock that went backwards gives a negative age: not a click of this press.
    return closedThisOne && sinceMilliseconds >= 0 && sinceMilliseconds < withinMilliseconds;
}

} // namespace velto::platform::OutsidePress
