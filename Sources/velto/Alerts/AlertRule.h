#pragma once

#include "Alerts/AlertLevel.h"
#include "Readings/HistoryRing.h"

#include <cstddef>
#include <limits>
#include <string>

namespace velto {

/// Which side of its thresholds a reading is in trouble on.
enum class AlertDirection {
    Above, ///< too high: a CPU that stays busy, a disk filling up
    Below, ///< too low: a battery running out
};

/// A second reading that must hold for the rule to count at all: the battery's charge
/// only matters while the battery discharges.
struct AlertCondition {
    /// The reading whose newest samples say whether the condition holds; empty for none.
    std::string key;
    /// The condition holds while that reading is beyond this value in this direction.
    AlertDirection direction = AlertDirection::Above;
    double threshold = 0.0;
};

/**
 * When one reading is worth telling someone about. The level rises to Warning once the
 * reading has stayed beyond @ref warning for @ref duration seconds, and to Critical once
 * it has stayed beyond @ref critical as long; it falls only after the reading has come
 * back by @ref margin.
 */
struct AlertRule {
    static constexpr double kDefaultDuration = 30.0;
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    /// The reading it watches, as the gauge publishes it: "cpu.total".
    std::string key;
    AlertDirection direction = AlertDirection::Above;
    /// In the reading's unit. Critical is NaN for a rule with one level only, and must
    /// otherwise lie beyond the warning threshold in the rule's direction.
    double warning = kNone;
    double critical = kNone;
    /// Seconds the reading must stay beyond a threshold before the level rises to it.
    double duration = kDefaultDuration;
    /// How far, in the reading's unit, it must come back before the level falls.
    double margin = 0.0;
    /// A reading that must also hold (none when its key is empty).
    AlertCondition condition;
    /// Rules are off until the user turns alerts on; an off rule stays Normal.
    bool enabled = false;
};

/// What one evaluation learnt of a run of samples beyond a threshold, so that the next
/// reads only the samples taken since: the run of @ref count samples from @ref start went
/// on to @ref through.
struct AlertRunMemo {
    double threshold = AlertRule::kNone;
    AlertDirection direction = AlertDirection::Above;
    double start = AlertRule::kNone;
    double through = AlertRule::kNone;
    std::size_t count = 0;
};

/// What a rule carries from one evaluation to the next.
struct AlertState {
    AlertLevel level = AlertLevel::Normal;
    /// When the reading went beyond the warning threshold for the crossing that raised
    /// the level (steady-clock seconds, like the samples); NaN while Normal.
    double since = AlertRule::kNone;
    /// The highest level told about in this crossing; back to Normal once it clears.
    AlertLevel notified = AlertLevel::Normal;
    /// No notification is due before this time; NaN when not snoozed.
    double snoozedUntil = AlertRule::kNone;
    /// The time of the last evaluation; NaN before the first.
    double evaluatedAt = AlertRule::kNone;
    /// The runs beyond the warning and critical thresholds and of the condition, as far
    /// as the last evaluation read them. They only save work: evaluating with them
    /// cleared gives the same levels.
    AlertRunMemo warningRun;
    AlertRunMemo criticalRun;
    AlertRunMemo conditionRun;
};

/// The result of one evaluation.
struct AlertOutcome {
    /// To carry to the next evaluation; state.level is the reading's level now.
    AlertState state;
    /// A notification for state.level is due now.
    bool notify = false;
};

} // namespace velto

/**
 * The alert rule as pure functions over a rule, its carried state and the reading's
 * recent samples.
 *
 * A reading has "stayed beyond" a threshold for as long as an unbroken run of samples,
 * ending with the newest, lies beyond it. A run is broken by a sample that is not beyond,
 * by a missing value (NaN: a sensor that could not be read is no evidence of anything),
 * by two samples further apart than the longest gap (a gauge that stopped, a reading
 * that came back), and by a time that goes backwards. A run that ends longer than the
 * longest gap before now is stale and raises nothing.
 */
namespace velto::AlertRules {

/// Samples further apart than this break a run, unless the refresh interval is longer.
inline constexpr double kLongestGap = 10.0;
/// How long "Snooze" keeps notifications back.
inline constexpr double kSnoozeSeconds = 60.0 * 60.0;

/// The longest gap for gauges refreshed every @p refreshInterval seconds: three missed
/// refreshes, never less than kLongestGap.
double longestGap(double refreshInterval);

/// True when @p rule can be evaluated: a finite warning threshold, a critical one that is
/// NaN or finite and beyond the warning in the rule's direction, a finite duration and a
/// margin of at least 0. Any other rule evaluates to Normal and never notifies.
bool isValid(const AlertRule& rule);

/// True when @p value lies beyond @p threshold in @p direction (strictly; NaN never is).
bool isBeyond(double value, double threshold, AlertDirection direction);

/// True when @p value has come back from @p threshold by at least @p margin (NaN never
/// has); a value back by exactly the margin is back, whatever the rounding of the sum.
bool isBack(double value, double threshold, double margin, AlertDirection direction);

/// The time the run of samples of @p samples beyond @p threshold began, considering only
/// samples taken at or before @p now; NaN when there is no such run (see above).
double runStart(const HistoryRing& samples, double threshold, AlertDirection direction, double now,
                double longestGap = kLongestGap);

/**
 * The rule's level at @p now and whether to tell about it.
 *
 * The level rises to the highest threshold the reading has stayed beyond for the rule's
 * duration, and falls (to Warning or Normal) only when the newest sample has come back
 * by the margin from the threshold of the current level; a reading hovering between the
 * two stays where it is. A notification is due when the level has risen above what this
 * crossing already told, unless snoozed; a level reached while snoozed is told when the
 * snooze ends, if it still holds.
 *
 * Time that steps back (@p now before the last evaluation or before the newest sample)
 * changes nothing: the level and everything told are kept, and only the evaluation time
 * follows the clock. A missing ring (the reading is gone) and a rule that is off or
 * not valid give Normal without notifying. @p condition is the ring of the rule's
 * condition reading; without one, a rule that names a condition never holds.
 */
AlertOutcome evaluate(const AlertRule& rule, const AlertState& state, const HistoryRing* samples,
                      double now, const HistoryRing* condition = nullptr,
                      double longestGap = kLongestGap);

/// @p state snoozed from @p now for @p seconds: notifications wait, the level does not.
AlertState snooze(const AlertState& state, double now, double seconds = kSnoozeSeconds);

} // namespace velto::AlertRules
