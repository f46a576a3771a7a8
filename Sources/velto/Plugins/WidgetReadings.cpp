#include "Plugins/WidgetReadings.h"

#include "Plugins/PluginGuard.h"

namespace velto::WidgetReadings {

namespace {

// What @p askRole takes from @p widget's readings role, guarded either way; null when the
// widget has no such role, has failed, or threw.
template <typename Result, typename Ask> Result* ask(VeltoWidget& widget, Ask&& askRole) {
    Result* result = nullptr;
    // The casts read type information only; they run no plug-in code.
    if (const auto* guardedWidget = dynamic_cast<const GuardedWidget*>(&widget)) {
        if (!guardedWidget->withReadings([&](GaugeReadings& role) { result = askRole(role); }))
            return nullptr;
        return result;
    }
    auto* role = dynamic_cast<GaugeReadings*>(&widget);
    if (!role || !PluginCall::run([&] { result = askRole(*role); }))
        return nullptr;
    return result;
}

} // namespace

const ReadingList* of(VeltoWidget& widget) {
    return ask<const ReadingList>(widget, [](GaugeReadings& role) { return &role.readings(); });
}

Observable* changesOf(VeltoWidget& widget) {
    return ask<Observable>(widget, [](GaugeReadings& role) { return &role.readingChanges(); });
}

} // namespace velto::WidgetReadings
