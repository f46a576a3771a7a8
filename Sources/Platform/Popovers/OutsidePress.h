#pragma once

#include <cstdint>

namespace velto::platform {

/**
 * What a press does to an open popover that does not hold the pointer (the
 * tray's popovers on X11): the press is seen on the side, as it goes on to
 * whatever window is under the pointer, such as the tray host's icons.
 * Pure: X button numbers and window ids in, decisions out.
 */
namespace OutsidePress {

/// X's numbers for the wheel (4 and 5 up and down, 6 and 7 sideways): no click.
bool isWheel(std::uint32_t button);

/**
 * Whether a press of X button @p button closes a popover shown in the
 * top-level window @p popoverWindow, @p windowUnderPointer being the
 * top-level window under the pointer at the press (0 over the bare desktop).
 * A wheel turn closes nothing; a press on the popover itself is the
 * popover's own; any other press closes it.
 */
bool closesPopover(std::uint32_t button, std::uint32_t windowUnderPointer,
                   std::uint32_t popoverWindow);

/**
 * Whether a click on a popover's own item is the click whose press closed
 * that popover from outside it, @p closedThisOne telling whether the last
 * outside close was of this very popover, @p sinceMilliseconds how long ago
 * it was, and @p withinMilliseconds how long a press and the activation that
 * follows it may lie apart. Such a click only closes: it must not open the
 * popover again. A click on another item's popover is never one.
 */
bool isClickThatClosedIt(bool closedThisOne, std::int64_t sinceMilliseconds,
                         std::int64_t withinMilliseconds);

} // namespace OutsidePress
} // namespace velto::platform
