#pragma once

// A status bar controller on a bar of the test's choosing, with the settings,
// plug-in loader and popover shower it needs, all owned together.

#include "MenuBar/PopoverShower.h"
#include "MenuBar/StatusBarController.h"
#include "Plugins/PluginLoader.h"
#include "Settings/SettingsStore.h"

#include <Storage/UserDefaults.h>
#include <utility>

namespace velto::test {

template <typename Bar> struct ControllerOn {
    /// Settings in the domain @p domain; @p arguments make the bar.
    template <typename... BarArguments>
    explicit ControllerOn(const QString& domain, BarArguments&&... arguments)
        : defaults{domain}, bar(std::forward<BarArguments>(arguments)...) {}

    platform::UserDefaults defaults;
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    Bar bar;
    PopoverShower shower;
    StatusBarController controller{settings, loader, nullptr, bar, shower};
};

} // namespace velto::test
