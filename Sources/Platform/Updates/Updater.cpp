/*
 * Gives the abstract updater its out-of-line constructor and defaulted destructor.
 */
#include "Updates/Updater.h"

namespace velto::platform {

Updater::Updater(QObject* parent) : QObject(parent) {}

Updater::~Updater() = default;

} // namespace velto::platform
