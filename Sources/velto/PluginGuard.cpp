/*
 * Puts a plug-in's widget behind a boundary where each call into plug-in code runs through
 * guarded(), which catches any throw and then calls fail(). wrap() picks the wrapper class from
 * the inner object's type. fail() turns the first failure into a one-time stop and a single report
 * through the bundle's shared guard, and failureEnding() words that report. After a failure,
 * guarded calls return false, so the overrides fall back to the id or to null views.
 */
#include "PluginGuard.h"

#include <QWidget>

namespace velto {

namespace PluginCall {

// Builds the tail of a diagnostic from the operation and, for calls on one widget, its id: Start
// for widget "cpu" gives ": widget cpu failed while starting".
QString failureEnding(const PluginFailure& failure) {
    const auto widget = [&](const char* activity) {
        return QStringLiteral(": widget %1 failed while %2")
            .arg(failure.widgetID, QLatin1String(activity));
    };
    switch (failure.operation) {
    case PluginOperation::MakeWidgets:
        return QStringLiteral(": the plug-in failed while starting");
    case PluginOperation::ID:
        return QStringLiteral(": the plug-in failed while telling a widget's id");
    case PluginOperation::DisplayName:
        return widget("telling its name");
    case PluginOperation::Start:
        return widget("starting");
    case PluginOperation::Stop:
        return widget("stopping");
    case PluginOperation::MenuBarView:
        return widget("making its menu bar view");
    case PluginOperation::DetailView:
        return widget("making its detail view");
    case PluginOperation::SetPublicIPLookupEnabled:
        return widget("switching its public IP lookup");
    }
    // Any operation value without a case above gets this generic ending.
    return QStringLiteral(": the plug-in failed");
}

} // namespace PluginCall

std::shared_ptr<GuardedWidget> GuardedWidget::wrap(std::shared_ptr<VeltoWidget> inner, QString id,
                                                   std::shared_ptr<const PluginBundleGuard> guard) {
    // A null inner widget or guard yields null, not a wrapper.
    if (!inner || !guard)
        return nullptr;
    // The cast reads only the object's type information; it runs no plug-in code.
    if (auto* toggleable = dynamic_cast<PublicIPToggleable*>(inner.get()))
        return std::make_shared<GuardedToggleableWidget>(std::move(inner), std::move(id),
                                                         std::move(guard), *toggleable);
    // The constructor is protected, so std::make_shared cannot reach it and the object is built
    // with new here.
    return std::shared_ptr<GuardedWidget>(
        new GuardedWidget(std::move(inner), std::move(id), std::move(guard)));
}

// Null and widgets that are not GuardedWidget count as never failed.
bool GuardedWidget::hasFailed(const VeltoWidget* widget) {
    const auto* guarded = dynamic_cast<const GuardedWidget*>(widget);
    return guarded && guarded->hasFailed();
}

GuardedWidget::GuardedWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                             std::shared_ptr<const PluginBundleGuard> guard)
    : m_inner(std::move(inner)), m_id(std::move(id)), m_guard(std::move(guard)) {}

QString GuardedWidget::displayName() const {
    QString name;
    // A throw now and an earlier failure both land here, and the checked id stands in for the
    // name.
    if (!guarded(PluginOperation::DisplayName, [&] { name = m_inner->displayName(); }))
        return m_id;
    return name;
}

void GuardedWidget::start(double interval) {
    guarded(PluginOperation::Start, [&] { m_inner->start(interval); });
}

void GuardedWidget::stop() {
    guarded(PluginOperation::Stop, [&] { m_inner->stop(); });
}

std::unique_ptr<QWidget> GuardedWidget::menuBarView() {
    std::unique_ptr<QWidget> view;
    if (!guarded(PluginOperation::MenuBarView, [&] { view = m_inner->menuBarView(); }))
        return nullptr;
    return view;
}

std::unique_ptr<QWidget> GuardedWidget::detailView() {
    std::unique_ptr<QWidget> view;
    if (!guarded(PluginOperation::DetailView, [&] { view = m_inner->detailView(); }))
        return nullptr;
    return view;
}

void GuardedWidget::fail(PluginOperation operation) const {
    if (m_failed)
        return;
    // Set before stopping, so later guarded() calls return false at once and this body runs once
    // per widget. The stop below goes through PluginCall::run, not guarded(), so a throw from it
    // cannot re-enter fail().
    m_failed = true;
    // A widget that failed elsewhere may still be sampling: stop it, once and
    // guarded, and ignore whatever that throws.
    if (operation != PluginOperation::Stop) {
        // The marker is written only when Stop has not yet been entered through guarded(). When
        // the failed call was stop itself, no second stop is made.
        const CrashMarker::Scope entering(
            (m_entered & (1u << static_cast<unsigned>(PluginOperation::Stop))) ? nullptr
                                                                               : m_guard->marker,
            m_guard->markerEntry);
        PluginCall::run([&] { m_inner->stop(); });
    }
    if (m_guard->onFailure)
        m_guard->onFailure(PluginFailure{m_guard->bundleName, operation, m_id});
}

GuardedToggleableWidget::GuardedToggleableWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                                                 std::shared_ptr<const PluginBundleGuard> guard,
                                                 PublicIPToggleable& toggleable)
    : GuardedWidget(std::move(inner), std::move(id), std::move(guard)), m_toggleable(toggleable) {}

// m_toggleable refers to the same plug-in object as m_inner, so this call is guarded and failed
// like any other.
void GuardedToggleableWidget::setPublicIPLookupEnabled(bool enabled) {
    guarded(PluginOperation::SetPublicIPLookupEnabled,
            [&] { m_toggleable.setPublicIPLookupEnabled(enabled); });
}

} // namespace velto
