#include "Alerts/AlertRule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::AlertRules {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

double scanRun(const HistoryRing& samples, double threshold, AlertDirection direction, double now,
               double longestGap, AlertRunMemo* memo) {
    if (samples.empty() || !isFresh(samples.newest().time, now, longestGap)) {
        if (memo != nullptr) {
            *memo = {};
        }
        return kNaN;
    }
    const bool remembered = memo != nullptr && memo->threshold == threshold &&
                            memo->direction == direction && !std::isnan(memo->through);
    double start = kNaN;
    double later = samples.newest().time;
    std::size_t count = 0;
    for (std::size_t i = samples.size(); i-- > 0;) {
        const HistorySample& sample = samples[i];
        // Written so that a NaN time breaks the run as well.
        if (!isBeyond(sample.value, threshold, direction) ||
            !(sample.time <= later && later - sample.time <= longestGap)) {
            break;
        }
        if (remembered && sample.time == memo->through) {
            // The rest of the run was read before, unless the ring has dropped its start
            // since: then the run is the whole ring.
            count += memo->count;
            start = count >= samples.size() ? samples[0].time : memo->start;
            count = std::min(count, samples.size());
            break;
        }
        start = later = sample.time;
        ++count;
    }
    if (memo != nullptr) {
        *memo = std::isnan(start)
                    ? AlertRunMemo{}
                    : AlertRunMemo{threshold, direction, start, samples.newest().time, count};
    }
    return start;
}

AlertOutcome backToNormal(const AlertState& state, double now) {
    AlertOutcome out{state, false};
    out.state.level = AlertLevel::Normal;
    out.state.since = kNaN;
    out.state.notified = AlertLevel::Normal;
    out.state.evaluatedAt = now;
    out.state.warningRun = out.state.criticalRun = out.state.conditionRun = {};
    return out;
}

/// True when @p ring holds a sample taken after @p now.
bool isAhead(const HistoryRing* ring, double now) {
    return ring != nullptr && !ring->empty() && now < ring->newest().time;
}

void forget(AlertRunMemo& memo) {
    if (!std::isnan(memo.through)) {
        memo = {};
    }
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
                double longestGap, AlertRunMemo* memo) {
    return scanRun(samples, threshold, direction, now, longestGap, memo);
}

AlertOutcome evaluate(const AlertRule& rule, const AlertState& state, const HistoryRing* samples,
                      double now, const HistoryRing* condition, double longestGap) {
    if (!rule.enabled || !isValid(rule) || samples == nullptr || samples->empty()) {
        return backToNormal(state, now);
    }
    // A clock that stepped back (or no clock at all) is no evidence: keep the level and
    // what was told, and forget the runs, whose samples may now lie in the future.
    if (!std::isfinite(now) || now < state.evaluatedAt || isAhead(samples, now) ||
        isAhead(condition, now)) {
        AlertOutcome held{state, false};
        held.state.warningRun = held.state.criticalRun = held.state.conditionRun = {};
        if (std::isfinite(now)) {
            held.state.evaluatedAt = now;
        }
        return held;
    }

    AlertOutcome out{state, false};
    out.state.evaluatedAt = now;
    // The rule applies only while its condition holds: a battery on the charger is not
    // running out, however low it is.
    double conditionFrom = -std::numeric_limits<double>::infinity();
    if (!rule.condition.key.empty()) {
        conditionFrom = condition == nullptr ? kNaN
                                             : scanRun(*condition, rule.condition.threshold,
                                                       rule.condition.direction, now, longestGap,
                                                       &out.state.conditionRun);
        if (std::isnan(conditionFrom)) {
            return backToNormal(state, now);
        }
    }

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

    // Rising: to the highest threshold the reading has stayed beyond for the duration,
    // counted from when the condition began to hold where later.
    const auto runFrom = [&](double threshold, AlertRunMemo& memo) {
        const double start = scanRun(*samples, threshold, rule.direction, now, longestGap, &memo);
        return std::isnan(start) ? kNaN : std::max(start, conditionFrom);
    };
    // A reading within its warning threshold has no run to read (the common case).
    if (level == AlertLevel::Normal && !isBeyond(newest.value, rule.warning, rule.direction)) {
        out.state.since = kNaN;
        out.state.notified = AlertLevel::Normal;
        out.state.level = level;
        forget(out.state.warningRun);
        forget(out.state.criticalRun);
        return out;
    }
    // Only the runs that could raise the level are read; a memo left behind meanwhile
    // stays safe, since the next read checks every sample taken since it.
    const double warningFrom =
        level < AlertLevel::Warning ? runFrom(rule.warning, out.state.warningRun) : kNaN;
    const double criticalFrom = level < AlertLevel::Critical && !std::isnan(rule.critical)
                                    ? runFrom(rule.critical, out.state.criticalRun)
                                    : kNaN;
    const double latestStart = newest.time - rule.duration;
    AlertLevel reached = AlertLevel::Normal;
    if (!std::isnan(criticalFrom) && criticalFrom <= latestStart) {
        reached = AlertLevel::Critical;
    } else if (!std::isnan(warningFrom) && warningFrom <= latestStart) {
        reached = AlertLevel::Warning;
    }
    if (reached > level) {
        if (level == AlertLevel::Normal) {
            out.state.since = warningFrom;
        }
        level = reached;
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
