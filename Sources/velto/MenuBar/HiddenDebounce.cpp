/*
 * A shown check resets the streak; hidden checks count upward.
 */
#include "MenuBar/HiddenDebounce.h"

namespace velto {

bool HiddenDebounce::record(bool hidden) {
    streak = hidden ? streak + 1 : 0;
    return streak >= threshold;
}

} // namespace velto
