/*
 * Turns each recorded tick of a widget into alert levels and desktop notifications. The recorder's
 * recorded signal drives recorded(), which finds or makes a Watch per reading key and rebuilds its
 * rule once the shape, an override, the rule source or the master switch marked it stale. It then
 * evaluates the rule against the reading's history ring and hands the outcome to apply(), which
 * notifies through tell() or withdraws. Per widget a Route remembers which watch sat at each
 * reading index, so a tick whose keys keep their order skips the hash lookups. Watches a widget
 * stopped handing over are erased at the end of its tick, and switching off resets every state but
 * keeps snoozes.
 */
#include "Alerts/AlertMonitor.h"

#include "Alerts/AlertNotifier.h"
#include "Alerts/AlertTexts.h"
#include "Readings/ReadingHistory.h"
#include "Readings/ReadingRecorder.h"

#include <QDateTime>
#include <cmath>

namespace velto {

namespace {

/// Equal keys; a key handed over again as the copy it was is known without comparing.
bool sameKey(const QString& a, const QString& b) {
    // The pointer test succeeds for a QString that shares the stored key's buffer, as a copy
    // handed over again does; any other pair falls back to comparing characters.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Only degrees Celsius and ratios get a scale of their own; every other unit counts as Other,
// where the default table reads the maximum as the top of its scale.
AlertDefaults::Scale scaleOf(ReadingUnit unit) {
    switch (unit) {
    case ReadingUnit::DegreesCelsius:
        return AlertDefaults::Scale::Celsius;
    case ReadingUnit::Ratio:
        return AlertDefaults::Scale::Ratio;
    default:
        return AlertDefaults::Scale::Other;
    }
}

/// Equal, or both unknown: a maximum that stays NaN has not changed.
bool sameNumber(double a, double b) {
    // NaN never equals itself, so without the second test a reading with no known maximum would
    // mark its rule stale on every tick.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

// Uses the system wall clock; the other constructor lets a caller supply its own.
AlertMonitor::AlertMonitor(const ReadingRecorder& recorder, AlertNotifier& notifier,
                           QObject* parent)
    : AlertMonitor(recorder, notifier, &QDateTime::currentMSecsSinceEpoch, parent) {}

AlertMonitor::AlertMonitor(const ReadingRecorder& recorder, AlertNotifier& notifier,
                           WallClock wallClock, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_notifier(notifier),
      m_wallClock(std::move(wallClock)) {
    // The recorder's signal drives every evaluation; a snooze asked for from a notification
    // reaches snooze(), and an open request is passed on as this object's own signal.
    connect(&recorder, &ReadingRecorder::recorded, this, &AlertMonitor::recorded);
    connect(&notifier, &AlertNotifier::snoozeRequested, this, &AlertMonitor::snooze);
    connect(&notifier, &AlertNotifier::openRequested, this, &AlertMonitor::openRequested);
}

AlertMonitor::~AlertMonitor() = default;

// Rules carry the master switch in their enabled flag, so every watch must rebuild its rule on its
// next tick. Switching off also clears every state at once instead of waiting for ticks.
void AlertMonitor::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    for (auto& [key, watch] : m_watches)
        watch.ruleStale = true;
    if (!enabled)
        resetAll();
}

// insert replaces an earlier override for the key. A key with no watch yet needs no marking, since
// a new watch starts stale.
void AlertMonitor::setRule(const QString& key, const AlertRule& rule) {
    m_overrides.insert(key, rule);
    if (const auto found = m_watches.find(key); found != m_watches.end())
        found->second.ruleStale = true;
}

void AlertMonitor::clearRule(const QString& key) {
    m_overrides.remove(key);
    if (const auto found = m_watches.find(key); found != m_watches.end())
        found->second.ruleStale = true;
}

// Any rule not given by an override may differ now, so every watch rebuilds its rule on its next
// tick.
void AlertMonitor::setRuleSource(RuleSource source) {
    m_ruleSource = std::move(source);
    for (auto& [key, watch] : m_watches)
        watch.ruleStale = true;
}

void AlertMonitor::setRefreshInterval(double seconds) {
    m_longestGap = AlertRules::longestGap(seconds);
}

// For a key never recorded only an override gives a rule; the shape then holds just the key, which
// the override path of ruleFor is all that it reads.
AlertRule AlertMonitor::rule(const QString& key) const {
    const auto found = m_watches.find(key);
    if (found != m_watches.end())
        return ruleFor(found->second);
    Watch unseen;
    unseen.shape.key = key.toStdString();
    if (!m_overrides.contains(key))
        return {};
    return ruleFor(unseen);
}

AlertLevel AlertMonitor::level(const QString& key) const {
    const auto found = m_watches.find(key);
    return found == m_watches.end() ? AlertLevel::Normal : found->second.state.level;
}

double AlertMonitor::since(const QString& key) const {
    const auto found = m_watches.find(key);
    return found == m_watches.end() || found->second.state.level == AlertLevel::Normal
               ? AlertRule::kNone
               : found->second.state.since;
}

// Uses the recorder's clock, the one the states' times are kept in; an unknown key is ignored.
void AlertMonitor::snooze(const QString& key) {
    const auto found = m_watches.find(key);
    if (found != m_watches.end())
        found->second.state = AlertRules::snooze(found->second.state, m_recorder.now());
}

AlertRule AlertMonitor::ruleFor(const Watch& watch) const {
    const QString key = QString::fromStdString(watch.shape.key);
    const auto given = m_overrides.constFind(key);
    if (given == m_overrides.cend())
        return m_ruleSource ? m_ruleSource(watch.shape, m_enabled)
                            : AlertDefaults::ruleFor(watch.shape, m_enabled);
    // The override's key is replaced by the watch's, and its switch counts only while the master
    // switch is on: with the master off, an enabled override comes back disabled.
    AlertRule rule = *given;
    rule.key = watch.shape.key;
    rule.enabled = rule.enabled && m_enabled;
    return rule;
}

AlertMonitor::Watches::value_type* AlertMonitor::placeOf(Route& route, std::size_t index,
                                                         const Reading& reading,
                                                         const QString& widgetID) {
    if (route.places.size() <= index)
        route.places.resize(index + 1, nullptr);
    // Cleared first, so a key the widget does not own leaves a null place and is looked up again
    // on every tick.
    route.places[index] = nullptr;
    if (!ReadingHistory::isOwnedBy(reading.key, widgetID))
        return nullptr;
    // A new watch is counted in the route's watched, which the cleanup in recorded() compares
    // against; an existing watch keeps its owner.
    auto [found, added] = m_watches.try_emplace(reading.key);
    if (added) {
        found->second.owner = widgetID;
        found->second.shape.key = reading.key.toStdString();
        ++route.watched;
    }
    // Points into the map's node, which rehashing does not move.
    route.places[index] = &*found;
    return route.places[index];
}

void AlertMonitor::recorded(const QString& widgetID) {
    const ReadingList* readings = m_recorder.readings(widgetID);
    const ReadingHistory& history = m_recorder.history();
    const double now = m_recorder.now();
    // One counter for all widgets: a watch whose tick equals it was evaluated in this call, which
    // both skips a repeated key and marks the watches the widget still hands over.
    ++m_tick;
    bool changed = false;
    std::size_t seen = 0;
    Route& route = m_routes[widgetID];
    // No reading list counts as an empty one, so every watch of the widget is erased below.
    const std::size_t count = readings != nullptr ? readings->size() : 0;
    for (std::size_t index = 0; index < count; ++index) {
        const Reading& reading = (*readings)[index];
        // A tick with the keys of the last in the same places finds each watch at once.
        Watches::value_type* place = index < route.places.size() &&
                                             route.places[index] != nullptr &&
                                             sameKey(route.places[index]->first, reading.key)
                                         ? route.places[index]
                                         : placeOf(route, index, reading, widgetID);
        // Not the widget's to publish, or a key it repeats within one tick: watched once.
        if (place == nullptr || place->second.tick == m_tick)
            continue;
        Watch& watch = place->second;
        watch.tick = m_tick;
        ++seen;
        const AlertDefaults::Scale scale = scaleOf(reading.unit);
        if (scale != watch.shape.scale || !sameNumber(reading.maximum, watch.shape.maximum)) {
            watch.shape.scale = scale;
            watch.shape.maximum = reading.maximum;
            watch.ruleStale = true;
        }
        if (watch.ruleStale) {
            watch.rule = ruleFor(watch);
            watch.conditionKey = QString::fromStdString(watch.rule.condition.key);
            // The rule's condition key may have changed, so its ring is looked up afresh.
            watch.conditionRing = nullptr;
            watch.ruleStale = false;
        }
        // A reading no rule watches keeps its watch and counts as seen, so it is not erased, but
        // it is never evaluated.
        if (watch.rule.key.empty())
            continue;
        // Finding a ring hashes its key: done again only when the history forgot rings.
        if (watch.ringGeneration != history.generation()) {
            watch.ring = nullptr;
            watch.conditionRing = nullptr;
            watch.ringGeneration = history.generation();
        }
        if (watch.ring == nullptr)
            watch.ring = history.ring(reading.key);
        if (watch.conditionRing == nullptr && !watch.conditionKey.isEmpty())
            watch.conditionRing = history.ring(watch.conditionKey);
        const AlertOutcome next = AlertRules::evaluate(watch.rule, watch.state, watch.ring, now,
                                                       watch.conditionRing, m_longestGap);
        changed |= apply(reading.key, watch, &reading, next, now);
    }
    // Places past this tick's readings are dropped, so a shorter list keeps no pointer to a watch
    // the loop below may erase.
    route.places.resize(count);
    // A reading the widget no longer hands over (a disk unmounted, a sensor gone) has no
    // level any more, and nothing left to tell. Every place of the route was seen this
    // tick, so none points at a watch let go here.
    for (auto it = m_watches.begin(); seen < route.watched && it != m_watches.end();) {
        // The scan runs only while seen is below watched and stops once they match: with 5 watched
        // and 4 seen it ends right after the one missing watch is erased.
        if (it->second.owner != widgetID || it->second.tick == m_tick) {
            ++it;
            continue;
        }
        if (it->second.state.level != AlertLevel::Normal) {
            m_notifier.withdraw(it->first);
            changed = true;
        }
        it = m_watches.erase(it);
        --route.watched;
    }
    if (changed)
        Q_EMIT levelsChanged();
}

bool AlertMonitor::apply(const QString& key, Watch& watch, const Reading* reading,
                         const AlertOutcome& next, double now) {
    const AlertLevel before = watch.state.level;
    watch.state = next.state;
    // The texts need the reading, and only a raised level is told; whether this tick tells at all
    // is the outcome's to decide.
    if (next.notify && reading != nullptr && watch.state.level != AlertLevel::Normal)
        tell(key, watch, *reading, now);
    // Only a fall from a raised level to Normal withdraws; a move between Warning and Critical
    // withdraws nothing.
    if (before != AlertLevel::Normal && watch.state.level == AlertLevel::Normal)
        m_notifier.withdraw(key);
    return before != watch.state.level;
}

void AlertMonitor::tell(const QString& key, const Watch& watch, const Reading& reading,
                        double now) {
    // Recorder seconds turned back into wall time: with stayed 125.4 and the wall clock at
    // 1,000,000 ms, sinceMs is 874,600. A NaN since leaves the QTime null.
    const double stayed = now - watch.state.since;
    QTime since;
    if (std::isfinite(stayed)) {
        const auto sinceMs = m_wallClock() - static_cast<std::int64_t>(std::llround(stayed * 1000));
        since = QDateTime::fromMSecsSinceEpoch(sinceMs).time();
    }
    const AlertTexts::Notification texts =
        AlertTexts::notification(reading, watch.rule, watch.state.level, stayed, since);
    m_notifier.notify(key, texts.summary, texts.body);
}

void AlertMonitor::resetAll() {
    bool changed = false;
    for (auto& [key, watch] : m_watches) {
        if (watch.state.level != AlertLevel::Normal) {
            m_notifier.withdraw(key);
            changed = true;
        }
        // What a snooze holds back stays held back; everything else starts afresh.
        const double snoozedUntil = watch.state.snoozedUntil;
        // Level and since start over, so the next tick evaluates from an empty state.
        watch.state = AlertState{};
        watch.state.snoozedUntil = snoozedUntil;
    }
    if (changed)
        Q_EMIT levelsChanged();
}

} // namespace velto
