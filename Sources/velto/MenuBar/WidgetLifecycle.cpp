/*
 * Decides from the settings whether each widget must start, restart or stop, and remembers the
 * interval each was last started with so that unchanged settings cause no call. sync() first hands
 * a widget its public IP and remote server settings, then apply() asks WidgetLifecycle::action()
 * and updates the record to match. itemWidth() grows a status item's length from a measured view
 * width.
 */
#include "MenuBar/WidgetLifecycle.h"

#include "Settings/RemoteServerToken.h"
#include "Settings/SettingsRules.h"
#include "Settings/SettingsStore.h"

#include <VeltoPluginKit/PublicIPToggleable.h>
#include <VeltoPluginKit/RemoteServerConfigurable.h>
#include <cmath>

namespace velto {

namespace WidgetLifecycle {

WidgetLifecycleAction action(std::optional<double> runningInterval, bool enabled, double interval) {
    if (!enabled)
        return runningInterval ? WidgetLifecycleAction::stop() : WidgetLifecycleAction::none();
    // Exact comparison: a running widget whose interval equals the setting gets no call; any other
    // value, e.g. 5 running and 10 wanted, starts again at 10 without a stop.
    if (runningInterval && *runningInterval == interval)
        return WidgetLifecycleAction::none();
    return WidgetLifecycleAction::start(interval);
}

double itemWidth(double current, double measured) {
    // A view that reports no usable width leaves the item as it is.
    if (!std::isfinite(measured))
        return current;
    // Example: a width of 37.2 plus the 4-point padding rounds up to 42, kept only if it exceeds
    // the current length, so an item never shrinks.
    const double wanted = std::ceil(measured + itemPadding);
    return wanted > current ? wanted : current;
}

} // namespace WidgetLifecycle

WidgetLifecycleTracker::WidgetLifecycleTracker(const SettingsStore& settings)
    : m_settings(settings) {}

void WidgetLifecycleTracker::apply(VeltoWidget& widget) {
    const QString id = widget.id();
    // However long the stored interval, the gauges read at least once a day.
    const WidgetLifecycleAction action =
        WidgetLifecycle::action(runningInterval(id), m_settings.isEnabled(id),
                                SettingsRules::timerInterval(m_settings.refreshInterval()));
    switch (action.kind) {
    case WidgetLifecycleAction::Kind::Start:
        widget.start(action.interval);
        // The record follows the call, so the next apply() with the same settings does nothing.
        m_runningIntervals[id] = action.interval;
        break;
    case WidgetLifecycleAction::Kind::Stop:
        widget.stop();
        m_runningIntervals.erase(id);
        break;
    case WidgetLifecycleAction::Kind::None:
        break;
    }
}

void WidgetLifecycleTracker::sendPublicIPLookup(VeltoWidget& widget) const {
    if (auto* toggleable = dynamic_cast<PublicIPToggleable*>(&widget))
        toggleable->setPublicIPLookupEnabled(m_settings.publicIPLookupEnabled());
}

void WidgetLifecycleTracker::sendRemoteServer(VeltoWidget& widget) const {
    if (auto* remote = dynamic_cast<RemoteServerConfigurable*>(&widget))
        remote->setRemoteServer(m_settings.remoteServerURL(),
                                m_settings.remoteServerToken().token());
}

void WidgetLifecycleTracker::sync(VeltoWidget& widget) {
    sendPublicIPLookup(widget);
    sendRemoteServer(widget);
    apply(widget);
}

void WidgetLifecycleTracker::applyEnabledState(const WidgetList& widgets) {
    for (const auto& widget : widgets) {
        if (widget)
            sync(*widget);
    }
}

std::optional<double> WidgetLifecycleTracker::runningInterval(const QString& widgetID) const {
    const auto found = m_runningIntervals.find(widgetID);
    if (found == m_runningIntervals.end())
        return std::nullopt;
    return found->second;
}

} // namespace velto
