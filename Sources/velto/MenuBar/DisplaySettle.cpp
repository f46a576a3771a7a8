/*
 * Settledness depends on the last noted change and the quiet period.
 */
#include "MenuBar/DisplaySettle.h"

namespace velto {

bool DisplaySettle::isSettled(double now) const {
    return !lastChange || now - *lastChange >= quietPeriod;
}

} // namespace velto
