#include "Alerts/AlertRule.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace velto {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// CPU-like: warning above 0.9, critical above 0.97, 30 s, back by 0.05.
AlertRule cpuRule() {
    AlertRule rule;
    rule.key = "cpu.total";
    rule.warning = 0.90;
    rule.critical = 0.97;
    rule.duration = 30.0;
    rule.margin = 0.05;
    rule.enabled = true;
    return rule;
}

/// Feeds one sample a second and evaluates after each, as the host does on each tick.
struct Feed {
    AlertRule rule = cpuRule();
    HistoryRing ring;
    AlertState state;
    double time = 1000.0;
    int notifications = 0;
    std::vector<AlertLevel> told;

    /// @p seconds samples of @p value, one a second; returns the level after the last.
    AlertLevel hold(double value, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            step(value);
        }
        return state.level;
    }
    void step(double value, double advance = 1.0) {
        time += advance;
        ring.append({time, value});
        evaluateAt(time);
    }
    void evaluateAt(double now) {
        const AlertOutcome out = AlertRules::evaluate(rule, state, &ring, now);
        state = out.state;
        if (out.notify) {
            ++notifications;
            told.push_back(state.level);
        }
    }
};

TEST(AlertRuleTest, LevelsRiseOnlyAfterTheDuration) {
    const struct {
        const char* what;
        std::vector<std::pair<double, int>> phases; // value, seconds
        AlertLevel level;
        std::vector<AlertLevel> told;
    } cases[] = {
        {"quiet", {{0.2, 120}}, AlertLevel::Normal, {}},
        {"beyond for less than the duration",
         {{0.95, 29}, {0.5, 5}, {0.95, 29}},
         AlertLevel::Normal,
         {}},
        {"exactly at the threshold is not beyond", {{0.90, 100}}, AlertLevel::Normal, {}},
        // The first sample starts the run: 31 samples span 30 s.
        {"stays for the duration", {{0.95, 31}}, AlertLevel::Warning, {AlertLevel::Warning}},
        {"warning once, then critical once",
         {{0.95, 40}, {0.99, 100}},
         AlertLevel::Critical,
         {AlertLevel::Warning, AlertLevel::Critical}},
        {"straight to critical tells once",
         {{0.99, 60}},
         AlertLevel::Critical,
         {AlertLevel::Critical}},
        {"critical for less than the duration stays warning",
         {{0.95, 40}, {0.99, 20}},
         AlertLevel::Warning,
         {AlertLevel::Warning}},
    };
    for (const auto& c : cases) {
        Feed run;
        for (const auto& [value, seconds] : c.phases) {
            run.hold(value, seconds);
        }
        EXPECT_EQ(run.state.level, c.level) << c.what;
        EXPECT_EQ(run.told, c.told) << c.what;
    }
}

TEST(AlertRuleTest, HoveringWithinTheMarginKeepsTheLevel) {
    Feed run;
    run.hold(0.95, 31);
    ASSERT_EQ(run.state.level, AlertLevel::Warning);
    const double since = run.state.since;
    EXPECT_DOUBLE_EQ(since, 1001.0);
    // Noise around the threshold, never back by the full margin (0.85).
    for (int i = 0; i < 300; ++i) {
        run.step(i % 2 == 0 ? 0.86 : 0.93);
        ASSERT_EQ(run.state.level, AlertLevel::Warning) << i;
    }
    EXPECT_EQ(run.notifications, 1);
    EXPECT_DOUBLE_EQ(run.state.since, since);

    // Critical hovering between 0.93 and 0.98 falls to warning at 0.92 and no further.
    run.hold(0.99, 31);
    ASSERT_EQ(run.state.level, AlertLevel::Critical);
    for (int i = 0; i < 100; ++i) {
        run.step(i % 2 == 0 ? 0.93 : 0.98);
    }
    EXPECT_EQ(run.state.level, AlertLevel::Critical);
    EXPECT_EQ(run.hold(0.92, 1), AlertLevel::Warning);
    // Back above critical, but not for the duration: no flapping up again.
    EXPECT_EQ(run.hold(0.99, 20), AlertLevel::Warning);
    EXPECT_EQ(run.notifications, 2);
}

TEST(AlertRuleTest, ComingBackByTheMarginClears) {
    Feed run;
    run.hold(0.99, 40);
    ASSERT_EQ(run.state.level, AlertLevel::Critical);
    EXPECT_EQ(run.hold(0.85, 1), AlertLevel::Normal);
    EXPECT_TRUE(std::isnan(run.state.since));
    EXPECT_EQ(run.state.notified, AlertLevel::Normal);
    // A new crossing tells again, once.
    run.hold(0.95, 31);
    EXPECT_EQ(run.told, (std::vector<AlertLevel>{AlertLevel::Critical, AlertLevel::Warning}));

    // Below: a battery clears only once it is back above warning plus the margin.
    Feed battery;
    battery.rule.direction = AlertDirection::Below;
    battery.rule.warning = 0.10;
    battery.rule.critical = 0.05;
    EXPECT_EQ(battery.hold(0.08, 31), AlertLevel::Warning);
    EXPECT_EQ(battery.hold(0.04, 31), AlertLevel::Critical);
    EXPECT_EQ(battery.hold(0.14, 1), AlertLevel::Warning);
    EXPECT_EQ(battery.hold(0.15, 1), AlertLevel::Normal);
}

TEST(AlertRuleTest, SnoozeHoldsNotificationsBackButNotTheLevel) {
    Feed run;
    run.hold(0.95, 31);
    ASSERT_EQ(run.notifications, 1);
    run.state = AlertRules::snooze(run.state, run.time);
    EXPECT_DOUBLE_EQ(run.state.snoozedUntil, run.time + 3600.0);

    // Critical during the snooze: the level rises, nobody is told.
    EXPECT_EQ(run.hold(0.99, 60), AlertLevel::Critical);
    EXPECT_EQ(run.notifications, 1);
    run.hold(0.99, 3600 - 61);
    EXPECT_EQ(run.notifications, 1);
    // At the end of the hour, still critical: told once, then not again.
    run.hold(0.99, 5);
    EXPECT_EQ(run.told, (std::vector<AlertLevel>{AlertLevel::Warning, AlertLevel::Critical}));
    EXPECT_TRUE(std::isnan(run.state.snoozedUntil));

    // A crossing raised and cleared within a snooze is never told.
    Feed quiet;
    quiet.state = AlertRules::snooze(quiet.state, quiet.time);
    quiet.hold(0.99, 60);
    quiet.hold(0.5, 1);
    quiet.hold(0.5, 3600);
    EXPECT_EQ(quiet.notifications, 0);
    EXPECT_EQ(quiet.state.level, AlertLevel::Normal);
}

TEST(AlertRuleTest, AClockThatStepsBackNeitherRaisesNorClears) {
    // Raised: an evaluation earlier than the last one, with a sample that would clear,
    // keeps the level.
    Feed raised;
    raised.hold(0.99, 40);
    raised.evaluateAt(raised.time - 500.0);
    EXPECT_EQ(raised.state.level, AlertLevel::Critical);
    raised.ring.append({raised.time + 1, 0.1});
    raised.evaluateAt(raised.time - 400.0); // earlier than the newest sample
    EXPECT_EQ(raised.state.level, AlertLevel::Critical);

    // Building up: samples that jump back in time break the run, so the time before the
    // step counts for nothing.
    Feed building;
    building.hold(0.95, 25);
    building.time -= 3600.0;
    building.hold(0.95, 10);
    EXPECT_EQ(building.state.level, AlertLevel::Normal);
    EXPECT_EQ(building.notifications, 0);
    EXPECT_EQ(building.hold(0.95, 25), AlertLevel::Warning);

    // A clock that is no number changes nothing.
    Feed nan;
    nan.hold(0.95, 31);
    nan.ring.append({nan.time + 1, 0.1});
    nan.evaluateAt(kNaN);
    EXPECT_EQ(nan.state.level, AlertLevel::Warning);
}

TEST(AlertRuleTest, MissingValuesAreNoEvidence) {
    // A NaN breaks the run: 20 s beyond, a gap, 20 s beyond is not 40 s beyond.
    Feed gap;
    gap.hold(0.95, 20);
    gap.step(kNaN);
    EXPECT_EQ(gap.hold(0.95, 20), AlertLevel::Normal);
    EXPECT_EQ(gap.hold(0.95, 11), AlertLevel::Warning);
    // And it does not clear: a sensor that could not be read is not a cool sensor.
    EXPECT_EQ(gap.hold(kNaN, 30), AlertLevel::Warning);
    EXPECT_EQ(gap.hold(0.5, 1), AlertLevel::Normal);

    // Samples further apart than the longest gap break the run.
    Feed sparse;
    for (int i = 0; i < 10; ++i) {
        sparse.step(0.99, 11.0);
    }
    EXPECT_EQ(sparse.state.level, AlertLevel::Normal);
    // Unless the refresh interval is that long.
    EXPECT_DOUBLE_EQ(AlertRules::longestGap(5.0), 15.0);
    EXPECT_DOUBLE_EQ(AlertRules::longestGap(kNaN), AlertRules::kLongestGap);

    // A run that ended long ago raises nothing now, and a stale low sample clears nothing.
    Feed stale;
    stale.hold(0.99, 29);
    stale.evaluateAt(stale.time + 60.0);
    EXPECT_EQ(stale.state.level, AlertLevel::Normal);
    Feed held;
    held.hold(0.99, 40);
    held.ring.append({held.time + 1, 0.1});
    held.evaluateAt(held.time + 100.0);
    EXPECT_EQ(held.state.level, AlertLevel::Critical);

    // No ring at all: the reading is gone, and so is its level.
    const AlertOutcome gone = AlertRules::evaluate(cpuRule(), held.state, nullptr, held.time);
    EXPECT_EQ(gone.state.level, AlertLevel::Normal);
    EXPECT_FALSE(gone.notify);
}

TEST(AlertRuleTest, RulesThatAreOffOrMalformedStayNormal) {
    const auto withRule = [](auto change) {
        AlertRule rule = cpuRule();
        change(rule);
        Feed run;
        run.rule = rule;
        run.hold(0.99, 60);
        return run.state.level;
    };
    EXPECT_EQ(withRule([](AlertRule& r) { r.enabled = false; }), AlertLevel::Normal);
    EXPECT_EQ(withRule([](AlertRule& r) { r.warning = kNaN; }), AlertLevel::Normal);
    EXPECT_EQ(withRule([](AlertRule& r) { r.critical = 0.8; }), AlertLevel::Normal);
    EXPECT_EQ(withRule([](AlertRule& r) { r.margin = -1; }), AlertLevel::Normal);
    EXPECT_EQ(withRule([](AlertRule& r) { r.duration = kNaN; }), AlertLevel::Normal);
    EXPECT_EQ(withRule([](AlertRule& r) { r.critical = kNaN; }), AlertLevel::Warning);
    EXPECT_EQ(withRule([](AlertRule& r) { r.duration = 0; }), AlertLevel::Critical);

    // A critical level whose threshold the user took away falls back to warning.
    Feed run;
    run.hold(0.99, 40);
    run.rule.critical = kNaN;
    EXPECT_EQ(run.hold(0.99, 1), AlertLevel::Warning);
    EXPECT_EQ(run.hold(0.85, 1), AlertLevel::Normal);
}

TEST(AlertRuleTest, AConditionMustHoldAllAlong) {
    Feed run;
    run.rule.direction = AlertDirection::Below;
    run.rule.warning = 0.10;
    run.rule.critical = 0.05;
    run.rule.condition = {"battery.BAT0.discharging", AlertDirection::Above, 0.5};
    HistoryRing discharging;
    const auto tick = [&](double charge, double runningDown) {
        run.time += 1.0;
        run.ring.append({run.time, charge});
        discharging.append({run.time, runningDown});
        const AlertOutcome out =
            AlertRules::evaluate(run.rule, run.state, &run.ring, run.time, &discharging);
        run.state = out.state;
        run.notifications += out.notify ? 1 : 0;
    };
    // On the charger: however low, nothing; nor while the state is not known.
    for (int i = 0; i < 60; ++i) {
        tick(0.04, i < 30 ? 0.0 : kNaN);
    }
    EXPECT_EQ(run.state.level, AlertLevel::Normal);
    // Unplugged: the run counts from the unplugging.
    for (int i = 0; i < 30; ++i) {
        tick(0.04, 1.0);
    }
    EXPECT_EQ(run.state.level, AlertLevel::Normal);
    tick(0.04, 1.0);
    EXPECT_EQ(run.state.level, AlertLevel::Critical);
    EXPECT_EQ(run.notifications, 1);
    // Plugged in again: the rule no longer applies.
    tick(0.04, 0.0);
    EXPECT_EQ(run.state.level, AlertLevel::Normal);
    // Without the condition's ring, the rule never holds.
    EXPECT_EQ(AlertRules::evaluate(run.rule, {}, &run.ring, run.time).state.level,
              AlertLevel::Normal);
}

TEST(AlertRuleTest, RememberedRunsGiveTheSameLevelsAsReadingEverySample) {
    // Two rules fed the same noisy history, one carrying what it read of its runs and one
    // forgetting them every time: long runs past the ring's end, NaNs, gaps and runs
    // that break must not tell them apart.
    Feed remembering;
    remembering.rule.duration = 120.0;
    AlertState forgetting;
    unsigned seed = 7;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 1000;
    };
    for (int i = 0; i < 3000; ++i) {
        const unsigned r = next();
        const double phase = (i / 400) % 3 == 0 ? 0.5 : 0.985; // quiet, then long high stretches
        const double value = r < 5 ? kNaN : phase + (r % 40) / 1000.0 - 0.02;
        remembering.step(value, r > 995 ? 12.0 : 1.0);
        forgetting.warningRun = forgetting.criticalRun = {};
        const AlertOutcome out =
            AlertRules::evaluate(remembering.rule, forgetting, &remembering.ring, remembering.time);
        forgetting = out.state;
        ASSERT_EQ(forgetting.level, remembering.state.level) << i;
        ASSERT_EQ(forgetting.notified, remembering.state.notified) << i;
        ASSERT_EQ(std::isnan(forgetting.since), std::isnan(remembering.state.since)) << i;
        if (!std::isnan(forgetting.since)) {
            ASSERT_DOUBLE_EQ(forgetting.since, remembering.state.since) << i;
        }
    }
    EXPECT_GT(remembering.notifications, 2);
}

} // namespace
} // namespace velto
