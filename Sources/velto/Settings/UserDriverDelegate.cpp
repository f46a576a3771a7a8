/*
 * Brings the application forward just before the updater shows its window.
 */
#include "Settings/UserDriverDelegate.h"

#include <Session/Application.h>

namespace velto {

void UserDriverDelegate::willShowUpdaterWindow() {
    platform::Application::activateIgnoringOtherApps();
}

} // namespace velto
