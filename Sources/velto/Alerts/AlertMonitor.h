#pragma once

#include "Alerts/AlertDefaults.h"
#include "Alerts/AlertLevel.h"
#include "Alerts/AlertRule.h"
#include "Readings/ReadingLevels.h"

#include <QHash>
#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace velto {

class AlertNotifier;
class ReadingRecorder;

/**
 * Watches every reading the recorder records with its alert rule and tells the desktop
 * when one has stayed beyond a threshold. On each recorded tick of a widget it evaluates
 * the rule of each of the widget's readings against that reading's history ring, keeps
 * the level per reading key, shows one notification per reading while its level is raised
 * and withdraws it when the level clears. A reading the widget no longer hands over is
 * back to normal.
 *
 * Rules are the default table's for the reading's shape unless setRule() gave one; all
 * of them are off while the master switch (setEnabled) is off, which it is at first.
 * Main thread only.
 */
class AlertMonitor final : public QObject, public ReadingLevels {
    Q_OBJECT
public:
    /// Wall-clock time in milliseconds since the epoch, for the "since" of a notification.
    using WallClock = std::function<std::int64_t()>;

    /// Follows @p recorder and tells through @p notifier; both must outlive the monitor.
    AlertMonitor(const ReadingRecorder& recorder, AlertNotifier& notifier,
                 QObject* parent = nullptr);
    AlertMonitor(const ReadingRecorder& recorder, AlertNotifier& notifier, WallClock wallClock,
                 QObject* parent = nullptr);
    ~AlertMonitor() override;

    /// The master switch. Off, every level is normal and every notification withdrawn.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    /// Watches @p key with @p rule instead of the default (its key is taken from @p key);
    /// @p rule.enabled is the reading's own switch, under the master switch.
    void setRule(const QString& key, const AlertRule& rule);
    /// Back to the default rule for @p key.
    void clearRule(const QString& key);

    /// The rule a reading of this shape is watched with while the master switch is at
    /// the given state, where no setRule() names its key.
    using RuleSource = std::function<AlertRule(const AlertDefaults::ReadingShape&, bool enabled)>;
    /// Watches every reading without a rule of its own by @p source from its next tick on;
    /// an empty source means the default table. Call it again after what the source reads
    /// changed.
    void setRuleSource(RuleSource source);

    /// The gauges' refresh interval in seconds, which decides how far apart two samples
    /// may lie and still belong to one run.
    void setRefreshInterval(double seconds);

    /// The rule @p key is watched with now; an empty key where it has none.
    AlertRule rule(const QString& key) const;
    /// @p key's level as of its last evaluation; Normal for a key never seen.
    AlertLevel level(const QString& key) const override;
    /// When @p key went beyond its warning threshold, in the recorder's clock; NaN while
    /// its level is normal.
    double since(const QString& key) const override;

    /// Holds @p key's notifications back for an hour; its level goes on as before.
    void snooze(const QString& key);

Q_SIGNALS:
    /// After a tick that changed the level of any reading, or the master switch turned off
    /// while one was raised. A changed rule takes effect on the reading's next tick.
    void levelsChanged();
    /// The user asked from a notification to see velto.
    void openRequested();

private:
    struct Watch {
        QString owner;
        AlertDefaults::ReadingShape shape;
        /// Made from the shape, or given; an empty key for a reading nothing watches.
        AlertRule rule;
        /// The ring key of the rule's condition reading; empty for none.
        QString conditionKey;
        /// The reading's ring and its condition's, as found in the history of the
        /// generation noted; looked up again once that changed or where one was missing.
        const HistoryRing* ring = nullptr;
        const HistoryRing* conditionRing = nullptr;
        std::uint64_t ringGeneration = 0;
        AlertState state;
        bool ruleStale = true;
        std::uint64_t tick = 0;
    };

    // Nodes of an unordered_map stay where they are as it grows: routes point into it.
    using Watches = std::unordered_map<QString, Watch>;
    /// Where one widget's readings were watched last tick, place by place.
    struct Route {
        std::vector<Watches::value_type*> places;
        /// How many watches the widget has.
        std::size_t watched = 0;
    };

    void recorded(const QString& widgetID);
    /// The watch of @p reading, the @p index-th of @p widgetID's, found or made when its
    /// place held another key last tick; null for
    /// a key that is not the widget's own.
    Watches::value_type* placeOf(Route& route, std::size_t index, const Reading& reading,
                                 const QString& widgetID);
    /// The rule @p watch's reading is watched with under the current switch and overrides.
    AlertRule ruleFor(const Watch& watch) const;
    /// Applies @p next to @p key's watch, telling the notifier; true when the level changed.
    bool apply(const QString& key, Watch& watch, const Reading* reading, const AlertOutcome& next,
               double now);
    void tell(const QString& key, const Watch& watch, const Reading& reading, double now);
    void resetAll();

    const ReadingRecorder& m_recorder;
    AlertNotifier& m_notifier;
    WallClock m_wallClock;
    Watches m_watches;
    QHash<QString, Route> m_routes;
    QHash<QString, AlertRule> m_overrides;
    RuleSource m_ruleSource;
    bool m_enabled = false;
    double m_longestGap = AlertRules::kLongestGap;
    std::uint64_t m_tick = 0;
};

} // namespace velto
