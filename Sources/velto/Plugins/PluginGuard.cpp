/*
 * Puts a plug-in's widget behind a boundary where each call into plug-in code runs through
 * guarded(), which catches any throw and fails the widget once: it stops it and reports through
 * the bundle's guard. Views the widget hands out are recorded in a process-wide list of weak
 * entries. When an event handler throws, absorbEventFault() walks from the receiver up its parents
 * to a recorded root, then fails the owning widget on a later turn of the event loop through
 * failSoon(). wrap() picks the wrapper class from the inner object's type, and the constructor
 * caches its readings role for withReadings().
 */
#include "Plugins/PluginGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <Session/Application.h>
#include <VeltoPluginKit/GaugeReadings.h>
#include <vector>

namespace velto {
namespace {

// The view roots guarded widgets handed out, each with its widget. Read only
// when an event handler threw, so a plain list does.
struct HandedOutView {
    // Becomes null once the view is destroyed, which marks the entry for pruning.
    QPointer<const QObject> root;
    // Weak, so the list never keeps a widget alive.
    std::weak_ptr<GuardedWidget> owner;
};

// Built on first use and touched only from the main thread, which absorbEventFault() checks before
// reading it.
std::vector<HandedOutView>& handedOutViews() {
    static std::vector<HandedOutView> views;
    return views;
}

} // namespace

namespace PluginCall {

// Builds the tail of a diagnostic from the operation and the widget id: HandleEvents for widget
// "net" gives ": widget net failed while drawing or handling input".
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
    case PluginOperation::Readings:
        return widget("telling its readings");
    case PluginOperation::HandleEvents:
        return widget("drawing or handling input");
    case PluginOperation::SetRemoteServer:
        return widget("taking its server");
    }
    // Any operation value without a case above gets this generic ending.
    return QStringLiteral(": the plug-in failed");
}

} // namespace PluginCall

std::shared_ptr<GuardedWidget> GuardedWidget::wrap(std::shared_ptr<VeltoWidget> inner, QString id,
                                                   std::shared_ptr<const PluginBundleGuard> guard) {
    if (!inner || !guard)
        return nullptr;
    // The cast reads only the object's type information; it runs no plug-in code.
    if (auto* toggleable = dynamic_cast<PublicIPToggleable*>(inner.get()))
        return std::make_shared<GuardedToggleableWidget>(std::move(inner), std::move(id),
                                                         std::move(guard), *toggleable);
    // Checked after the toggleable role, so a widget that plays both roles is wrapped as
    // GuardedToggleableWidget only.
    if (auto* remote = dynamic_cast<RemoteServerConfigurable*>(inner.get()))
        return std::make_shared<GuardedRemoteWidget>(std::move(inner), std::move(id),
                                                     std::move(guard), *remote);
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

bool GuardedWidget::absorbEventFault(const QObject* receiver) noexcept {
    // Views live on the main thread, and so does the list of them.
    if (!receiver || receiver->thread() != QCoreApplication::instance()->thread() ||
        QThread::currentThread() != receiver->thread())
        return false;
    // Walks from the receiver up through its parents, so a child inside a handed-out view is
    // matched to that view's root.
    for (const QObject* object = receiver; object; object = object->parent()) {
        for (const HandedOutView& view : handedOutViews()) {
            if (view.root != object)
                continue;
            // An entry whose widget is gone is skipped and the search goes on.
            if (const std::shared_ptr<GuardedWidget> owner = view.owner.lock()) {
                owner->failSoon();
                return true;
            }
        }
    }
    // No recorded view holds the receiver, so the fault is not charged to any plug-in.
    return false;
}

void GuardedWidget::noteHandedOut(const QWidget* view) {
    if (!view)
        return;
    std::vector<HandedOutView>& views = handedOutViews();
    // Drops entries whose view or widget is gone before each addition, so the list grows only with
    // live views.
    std::erase_if(views, [](const HandedOutView& entry) {
        return entry.root.isNull() || entry.owner.expired();
    });
    // weak_from_this() needs the widget to be owned by a shared_ptr, which wrap() always does.
    views.push_back({view, weak_from_this()});
}

void GuardedWidget::failSoon() {
    // Several faults before the queued call runs still queue only one failure.
    if (m_failed || m_failurePending)
        return;
    m_failurePending = true;
    // Not now: the view that threw is in the middle of being drawn or of
    // handling input, and taking the widget out may take its views down.
    const std::weak_ptr<GuardedWidget> self = weak_from_this();
    // The weak pointer makes the queued call do nothing if the widget is gone by the time it runs.
    platform::Application::runOnMainQueue(0, [self] {
        if (const std::shared_ptr<GuardedWidget> widget = self.lock())
            widget->fail(PluginOperation::HandleEvents);
    });
}

GuardedWidget::GuardedWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                             std::shared_ptr<const PluginBundleGuard> guard)
    : m_inner(std::move(inner)), m_id(std::move(id)), m_guard(std::move(guard)) {
    // Like wrap()'s cast, this reads type information only.
    m_readings = dynamic_cast<GaugeReadings*>(m_inner.get());
}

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
    // Recorded before it is returned, so a throw in its event handling is traced to this widget; a
    // null view is ignored.
    noteHandedOut(view.get());
    return view;
}

std::unique_ptr<QWidget> GuardedWidget::detailView() {
    std::unique_ptr<QWidget> view;
    if (!guarded(PluginOperation::DetailView, [&] { view = m_inner->detailView(); }))
        return nullptr;
    noteHandedOut(view.get());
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
    // A guard without a handler drops the report.
    if (m_guard->onFailure)
        m_guard->onFailure(PluginFailure{m_guard->bundleName, operation, m_id});
}

GuardedToggleableWidget::GuardedToggleableWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                                                 std::shared_ptr<const PluginBundleGuard> guard,
                                                 PublicIPToggleable& toggleable)
    : GuardedWidget(std::move(inner), std::move(id), std::move(guard)), m_toggleable(toggleable) {}

void GuardedToggleableWidget::setPublicIPLookupEnabled(bool enabled) {
    guarded(PluginOperation::SetPublicIPLookupEnabled,
            [&] { m_toggleable.setPublicIPLookupEnabled(enabled); });
}

GuardedRemoteWidget::GuardedRemoteWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                                         std::shared_ptr<const PluginBundleGuard> guard,
                                         RemoteServerConfigurable& remote)
    : GuardedWidget(std::move(inner), std::move(id), std::move(guard)), m_remote(remote) {}

void GuardedRemoteWidget::setRemoteServer(const QString& serverURL, const QString& bearerToken) {
    // m_remote refers to the same plug-in object as m_inner, so this call is guarded and failed
    // like any other.
    guarded(PluginOperation::SetRemoteServer,
            [&] { m_remote.setRemoteServer(serverURL, bearerToken); });
}

} // namespace velto
