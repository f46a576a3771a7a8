#pragma once

#include "Plugins/CrashMarker.h"

#include <QString>
#include <VeltoPluginKit/PublicIPToggleable.h>
#include <VeltoPluginKit/RemoteServerConfigurable.h>
#include <VeltoPluginKit/TickLedger.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace velto {

class GaugeReadings;

/// The calls velto makes into plug-in code.
enum class PluginOperation : std::uint8_t {
    MakeWidgets,
    ID,
    DisplayName,
    Start,
    Stop,
    MenuBarView,
    DetailView,
    SetPublicIPLookupEnabled,
    /// readings() and readingChanges() of a widget that plays GaugeReadings.
    Readings,
    /// Qt calling into the views the widget handed out: drawing, input, timers.
    HandleEvents,
    SetRemoteServer,
};

/// One call into plug-in code that threw instead of returning.
struct PluginFailure {
    QString bundleName;
    PluginOperation operation = PluginOperation::MakeWidgets;
    /// The widget's id; empty for makeWidgets() and id().
    QString widgetID;
};

/// Runs calls into plug-in code so that nothing they throw crosses into velto.
namespace PluginCall {

/// Runs @p call; false when it threw anything at all, which is then dropped.
template <typename Call> bool run(Call&& call) noexcept {
    try {
        call();
        return true;
    } catch (...) {
        return false;
    }
}

/// The diagnostic ending for @p failure: ": the plug-in failed while …".
QString failureEnding(const PluginFailure& failure);

} // namespace PluginCall

/**
 * What the widgets of one loaded bundle share: the bundle's name, the crash
 * marker to write before entering third-party code (null for built-in
 * bundles, which are never quarantined), and where failures go.
 */
struct PluginBundleGuard {
    QString bundleName;
    CrashMarker::Entry markerEntry;
    CrashMarker* marker = nullptr;
    std::function<void(const PluginFailure&)> onFailure;
    /// What the bundle's ticks cost, current around every call into it so that the timers
    /// it schedules charge it; null charges nobody.
    std::shared_ptr<TickAccount> tickAccount;
};

/**
 * A plug-in's widget as velto holds it: every call into the plug-in is
 * guarded, so an exception of any type ends at this boundary. A widget whose
 * call threw is failed from then on: it is stopped, every later call does
 * nothing (views come back null, the name is the id), and the failure is
 * reported once through its bundle's guard.
 *
 * The id was asked for and checked once, at load; it is never asked again.
 * The first call of each operation of a third-party widget is wrapped in the
 * crash marker, so a crash there quarantines the bundle; later calls of the
 * same operation are not, and cost no file writes.
 */
class GuardedWidget : public VeltoWidget, public std::enable_shared_from_this<GuardedWidget> {
public:
    /// @p inner under @p guard with the checked @p id; a GuardedToggleableWidget when @p inner
    /// also plays PublicIPToggleable, a GuardedRemoteWidget when it plays
    /// RemoteServerConfigurable.
    static std::shared_ptr<GuardedWidget> wrap(std::shared_ptr<VeltoWidget> inner, QString id,
                                               std::shared_ptr<const PluginBundleGuard> guard);

    /// The failed state of @p widget when it is a GuardedWidget; false for any other.
    static bool hasFailed(const VeltoWidget* widget);

    /**
     * For the application's event fault handler: when @p receiver is one of the
     * views a guarded widget handed out, or lies inside one, that widget fails
     * (as HandleEvents, on the next turn of the event loop, outside the event
     * being delivered) and this returns true. False for anything else, which
     * is then not plug-in code. Main thread only; never throws.
     */
    static bool absorbEventFault(const QObject* receiver) noexcept;

    QString id() const override { return m_id; }
    QString displayName() const override;
    void start(double interval) override;
    void stop() override;
    std::unique_ptr<QWidget> menuBarView() override;
    std::unique_ptr<QWidget> detailView() override;

    /// True when the plug-in's widget plays GaugeReadings, failed or not.
    bool hasReadings() const { return m_readings != nullptr; }
    /**
     * Runs @p use with the plug-in widget's GaugeReadings role, guarded as Readings, so a
     * throw fails the widget like any other call. False when it plays none, has failed, or
     * threw now. WidgetReadings reads a widget's readings through this.
     */
    template <typename Use> bool withReadings(Use&& use) const {
        return m_readings &&
               guarded(PluginOperation::Readings, [&] { std::forward<Use>(use)(*m_readings); });
    }

    bool hasFailed() const { return m_failed; }
    const QString& bundleName() const { return m_guard->bundleName; }
    const std::shared_ptr<VeltoWidget>& inner() const { return m_inner; }

protected:
    GuardedWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                  std::shared_ptr<const PluginBundleGuard> guard);

    /// Runs @p call into the plug-in as @p operation; false when it failed now or before.
    template <typename Call> bool guarded(PluginOperation operation, Call&& call) const;

private:
    void fail(PluginOperation operation) const;
    /// Remembers @p view as a root of what this widget's plug-in draws.
    void noteHandedOut(const QWidget* view);
    /// Fails the widget as HandleEvents on the next turn of the event loop.
    void failSoon();

    std::shared_ptr<VeltoWidget> m_inner;
    /// The inner widget's readings role; null when it plays none.
    GaugeReadings* m_readings = nullptr;
    QString m_id;
    std::shared_ptr<const PluginBundleGuard> m_guard;
    mutable bool m_failed = false;
    bool m_failurePending = false;
    mutable std::uint32_t m_entered = 0;
};

/// A guarded widget that also plays PublicIPToggleable, as its plug-in widget does.
class GuardedToggleableWidget final : public GuardedWidget, public PublicIPToggleable {
public:
    GuardedToggleableWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                            std::shared_ptr<const PluginBundleGuard> guard,
                            PublicIPToggleable& toggleable);

    void setPublicIPLookupEnabled(bool enabled) override;

private:
    PublicIPToggleable& m_toggleable;
};

/// A guarded widget that also plays RemoteServerConfigurable, as its plug-in widget does.
class GuardedRemoteWidget final : public GuardedWidget, public RemoteServerConfigurable {
public:
    GuardedRemoteWidget(std::shared_ptr<VeltoWidget> inner, QString id,
                        std::shared_ptr<const PluginBundleGuard> guard,
                        RemoteServerConfigurable& remote);

    void setRemoteServer(const QString& serverURL, const QString& bearerToken) override;

private:
    RemoteServerConfigurable& m_remote;
};

template <typename Call> bool GuardedWidget::guarded(PluginOperation operation, Call&& call) const {
    if (m_failed)
        return false;
    const std::uint32_t bit = 1u << static_cast<unsigned>(operation);
    CrashMarker* marker = (m_entered & bit) ? nullptr : m_guard->marker;
    m_entered |= bit;
    bool returned = false;
    {
        const CrashMarker::Scope entering(marker, m_guard->markerEntry);
        const TickLedger::Scope charging(m_guard->tickAccount);
        returned = PluginCall::run(std::forward<Call>(call));
    }
    if (!returned)
        fail(operation);
    return returned;
}

} // namespace velto
