#pragma once

// A status bar controller on a bar of the test's choosing, with the settings,
// plug-in loader and popover shower it needs, all owned together.

#include "PluginLoader.h"
#include "PopoverShower.h"
#include "SettingsStore.h"
#include "StatusBarController.h"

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
