#include "Alerts/AlertRule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::AlertRules {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoStop = -std::numeric_limits<double>::infinity();

double thresholdOf(const AlertRule& rule, AlertLevel level) {
    switch (level) {
    case AlertLevel::Warning:
        return rule.warning;
    case AlertLevel::Critical:
        return rule.critical;
    case AlertLevel::Normal:
        break;
    }
    return kNaN;
}

AlertLevel below(AlertLevel level) {
    return level == AlertLevel::Critical ? AlertLevel::Warning : AlertLevel::Normal;
}

/// True when a newest sample taken at @p time may speak for @p now.
bool isFresh(double time, double now, double longestGap) {
    return time <= now && now - time <= longestGap;
}

/// The start of the run beyond @p threshold, scanning back no further than needed to
/// reach @p stopAt (kNoStop: to the run's true start).
double scanRun(const HistoryRing& samples, double threshold, AlertDirection direction, double now,
               double longestGap, double stopAt) {
    if (samples.empty() || !isFresh(samples.newest().time, now, longestGap)) {
        return kNaN;
    }
    double start = kNaN;
    double later = samples.newest().time;
    for (std::size_t i = samples.size(); i-- > 0;) {
        const HistorySample& sample = samples[i];
        // Written so that a NaN time breaks the run as well.
        if (!isBeyond(sample.value, threshold, direction) ||
            !(sample.time <= later && later - sample.time <= longestGap)) {
            break;
        }
        start = later = sample.time;
        if (start <= stopAt) {
            break;
        }
    }
    return start;
}

/// The run start of the rule's condition; -infinity for a rule without one.
double conditionStart(const AlertRule& rule, const HistoryRing* condition, double now,
                      double longestGap, double stopAt) {
    if (rule.condition.key.empty()) {
        return -std::numeric_limits<double>::infinity();
    }
    if (condition == nullptr) {
        return kNaN;
    }
    return scanRun(*condition, rule.condition.threshold, rule.condition.direction, now, longestGap,
                   stopAt);
}

/// The start of the run in which both the reading is beyond @p threshold and the
/// condition holds; NaN when either has none.
double jointStart(const AlertRule& rule, double threshold, const HistoryRing& samples,
                  const HistoryRing* condition, double now, double longestGap, double stopAt) {
    const double reading = scanRun(samples, threshold, rule.direction, now, longestGap, stopAt);
    const double held = conditionStart(rule, condition, now, longestGap, stopAt);
    if (std::isnan(reading) || std::isnan(held)) {
        return kNaN;
    }
    return std::max(reading, held);
}

AlertOutcome backToNormal(const AlertState& state, double now) {
    AlertOutcome out{state, false};
    out.state.level = AlertLevel::Normal;
    out.state.since = kNaN;
    out.state.notified = AlertLevel::Normal;
    out.state.evaluatedAt = now;
    return out;
}

bool stepsBack(const AlertState& state, const HistoryRing* ring, double now) {
    return (!std::isnan(state.evaluatedAt) && now < state.evaluatedAt) ||
           (ring != nullptr && !ring->empty() && now < ring->newest().time);
}

} // namespace

double longestGap(double refreshInterval) {
    return std::isfinite(refreshInterval) ? std::max(kLongestGap, 3.0 * refreshInterval)
                                          : kLongestGap;
}

bool isValid(const AlertRule& rule) {
    if (!std::isfinite(rule.warning) || !std::isfinite(rule.duration) || rule.duration < 0.0 ||
        !std::isfinite(rule.margin) || rule.margin < 0.0) {
        return false;
    }
    if (!rule.condition.key.empty() && !std::isfinite(rule.condition.threshold)) {
        return false;
    }
    return std::isnan(rule.critical) ||
           (std::isfinite(rule.critical) && isBeyond(rule.critical, rule.warning, rule.direction));
}

bool isBeyond(double value, double threshold, AlertDirection direction) {
    return direction == AlertDirection::Above ? value > threshold : value < threshold;
}

bool isBack(double value, double threshold, double margin, AlertDirection direction) {
    // A reading exactly back by the margin counts as back, even where the sum of the
    // two is not exact in binary (0.97 - 0.05 is below 0.92).
    const double slack = 1e-9 * std::max(1.0, std::abs(threshold));
    return direction == AlertDirection::Above ? value <= threshold - margin + slack
                                              : value >= threshold + margin - slack;
}

double runStart(const HistoryRing& samples, double threshold, AlertDirection direction, double now,
                double longestGap) {
    return scanRun(samples, threshold, direction, now, longestGap, kNoStop);
}

AlertOutcome evaluate(const AlertRule& rule, const AlertState& state, const HistoryRing* samples,
                      double now, const HistoryRing* condition, double longestGap) {
    if (!rule.enabled || !isValid(rule) || samples == nullptr || samples->empty()) {
        return backToNormal(state, now);
    }
    // A clock that stepped back (or no clock at all) is no evidence: keep everything.
    if (!std::isfinite(now) || stepsBack(state, samples, now) || stepsBack({}, condition, now)) {
        AlertOutcome held{state, false};
        if (std::isfinite(now)) {
            held.state.evaluatedAt = now;
        }
        return held;
    }
    // The rule applies only while its condition holds: a battery on the charger is not
    // running out, however low it is.
    if (std::isnan(conditionStart(rule, condition, now, longestGap, now))) {
        return backToNormal(state, now);
    }

    AlertOutcome out{state, false};
    out.state.evaluatedAt = now;
    AlertLevel level = state.level;
    // A level the rule no longer has (its critical threshold was taken away) is its top.
    if (level == AlertLevel::Critical && std::isnan(rule.critical)) {
        level = AlertLevel::Warning;
    }

    // Falling: only the newest sample, fresh and known, coming back by the margin.
    const HistorySample& newest = samples->newest();
    if (isFresh(newest.time, now, longestGap) && !std::isnan(newest.value)) {
        while (level != AlertLevel::Normal &&
               isBack(newest.value, thresholdOf(rule, level), rule.margin, rule.direction)) {
            level = below(level);
        }
    }

    // Rising: to the highest threshold the reading has stayed beyond for the duration.
    const double stopAt = newest.time - rule.duration;
    for (const AlertLevel candidate : {AlertLevel::Critical, AlertLevel::Warning}) {
        const double threshold = thresholdOf(rule, candidate);
        if (candidate <= level || std::isnan(threshold)) {
            continue;
        }
        const double start =
            jointStart(rule, threshold, *samples, condition, now, longestGap, stopAt);
        if (!std::isnan(start) && start <= stopAt) {
            if (level == AlertLevel::Normal) {
                out.state.since =
                    jointStart(rule, rule.warning, *samples, condition, now, longestGap, kNoStop);
            }
            level = candidate;
            break;
        }
    }

    if (level == AlertLevel::Normal) {
        out.state.since = kNaN;
        out.state.notified = AlertLevel::Normal;
    }
    out.state.level = level;

    const bool snoozed = !std::isnan(state.snoozedUntil) && now < state.snoozedUntil;
    if (!snoozed) {
        out.state.snoozedUntil = kNaN;
        if (level > out.state.notified) {
            out.notify = true;
            out.state.notified = level;
        }
    }
    return out;
}

AlertState snooze(const AlertState& state, double now, double seconds) {
    AlertState snoozed = state;
    if (std::isfinite(now) && std::isfinite(seconds) && seconds > 0.0) {
        snoozed.snoozedUntil = now + seconds;
    }
    return snoozed;
}

} // namespace velto::AlertRules
