/*
 * Checks AlertDefaults::rulesFor, which turns reading shapes of key, scale and full-scale value
 * into default alert rules. It also checks which keys get a rule, their order, direction, warning
 * and critical thresholds, duration, margin and condition, and that every rule is valid. The
 * second argument sets whether the rules start enabled. The temperatureWarning and margin helpers
 * are checked on their own at the end.
 */
#include "Alerts/AlertDefaults.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace velto {
namespace {

using AlertDefaults::ReadingShape;
using AlertDefaults::Scale;
// NaN stands for a reading with no full scale and for a rule with no critical threshold.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kGiB = 1024.0 * 1024 * 1024;

// Many keys get no rule: cpu.core.0, ram.wired, network.rx, gpu.0.utilization, the fan, disk
// reads, remote.up and remote.build:9100.rx. Those that do keep the order of the input.
TEST(AlertDefaultsTest, TheTableOfAMachine) {
    const std::vector<ReadingShape> machine = {
        {"cpu.total", Scale::Ratio, 1.0},
        {"cpu.core.0", Scale::Ratio, 1.0},
        {"ram.used", Scale::Other, 16 * kGiB},
        {"ram.wired", Scale::Other, 16 * kGiB},
        {"network.rx", Scale::Other, kNaN},
        {"gpu.utilization", Scale::Ratio, 1.0},
        {"gpu.0.utilization", Scale::Ratio, 1.0},
        {"sensors.coretemp.package", Scale::Celsius, 100.0},
        {"sensors.nvme.composite", Scale::Celsius, kNaN},
        {"sensors.acpitz.temp1", Scale::Celsius, 0.0}, // a driver's meaningless critical
        {"sensors.thinkpad.fan1", Scale::Other, kNaN},
        {"disk./home.used", Scale::Ratio, 1.0},
        {"disk./mnt/old.disk.used", Scale::Ratio, 1.0},
        {"disk.nvme0n1.read", Scale::Other, kNaN},
        {"battery.BAT0.charge", Scale::Ratio, 1.0},
        // The remote hosts' figures are watched as the local ones; the headline is not.
        {"remote.up", Scale::Other, 3.0},
        {"remote.cpu", Scale::Ratio, 1.0},
        {"remote.build:9100.up", Scale::Other, 1.0},
        {"remote.build:9100.cpu", Scale::Ratio, 1.0},
        {"remote.build:9100.memory", Scale::Ratio, 1.0},
        {"remote.build:9100.rx", Scale::Other, kNaN},
    };
    const struct {
        const char* key;
        AlertDirection direction;
        double warning, critical, duration, margin;
        const char* condition;
    } expected[] = {
        {"cpu.total", AlertDirection::Above, 0.90, kNaN, 120, 0.05, ""},
        {"ram.used", AlertDirection::Above, 0.90 * 16 * kGiB, 0.97 * 16 * kGiB, 60,
         0.05 * 16 * kGiB, ""},
        {"gpu.utilization", AlertDirection::Above, 0.95, kNaN, 300, 0.05, ""},
        {"sensors.coretemp.package", AlertDirection::Above, 95, 100, 10, 3, ""},
        {"sensors.nvme.composite", AlertDirection::Above, 90, kNaN, 10, 3, ""},
        {"sensors.acpitz.temp1", AlertDirection::Above, 90, kNaN, 10, 3, ""},
        {"disk./home.used", AlertDirection::Above, 0.95, 0.99, 60, 0.05, ""},
        {"disk./mnt/old.disk.used", AlertDirection::Above, 0.95, 0.99, 60, 0.05, ""},
        {"battery.BAT0.charge", AlertDirection::Below, 0.10, 0.05, 30, 0.05,
         "battery.BAT0.discharging"},
        {"remote.build:9100.up", AlertDirection::Below, 0.5, kNaN, 60, 0.05, ""},
        {"remote.build:9100.cpu", AlertDirection::Above, 0.90, kNaN, 120, 0.05, ""},
        {"remote.build:9100.memory", AlertDirection::Above, 0.90, 0.97, 60, 0.05, ""},
    };
    const std::vector<AlertRule> rules = AlertDefaults::rulesFor(machine, true);
    ASSERT_EQ(rules.size(), std::size(expected));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const AlertRule& rule = rules[i];
        const auto& want = expected[i];
        SCOPED_TRACE(want.key);
        EXPECT_EQ(rule.key, want.key);
        EXPECT_EQ(rule.direction, want.direction);
        EXPECT_DOUBLE_EQ(rule.warning, want.warning);
        // NaN never equals NaN, so critical values are compared by whether each is NaN, and by
        // value only when both are set.
        EXPECT_EQ(std::isnan(rule.critical), std::isnan(want.critical));
        if (!std::isnan(want.critical)) {
            EXPECT_DOUBLE_EQ(rule.critical, want.critical);
        }
        EXPECT_DOUBLE_EQ(rule.duration, want.duration);
        EXPECT_DOUBLE_EQ(rule.margin, want.margin);
        EXPECT_EQ(rule.condition.key, want.condition);
        EXPECT_TRUE(rule.enabled);
        EXPECT_TRUE(AlertRules::isValid(rule));
    }
}

TEST(AlertDefaultsTest, AllOffUntilTheUserTurnsAlertsOn) {
    const std::vector<ReadingShape> machine = {{"cpu.total", Scale::Ratio, 1.0},
                                               {"battery.charge", Scale::Ratio, 1.0}};
    // With alerts off, rules are still made, but disabled.
    const std::vector<AlertRule> rules = AlertDefaults::rulesFor(machine, false);
    ASSERT_EQ(rules.size(), 2u);
    for (const AlertRule& rule : rules) {
        EXPECT_FALSE(rule.enabled) << rule.key;
    }
    // A battery without a name gets the condition key "battery.discharging".
    EXPECT_EQ(rules[1].condition.key, "battery.discharging");
}

TEST(AlertDefaultsTest, ReadingsWithoutAUsableScaleGetNoRule) {
    // An Other ram.used with no or zero total has no scale to take shares of; the other shapes
    // have the wrong scale or a key that does not fit any rule.
    const std::vector<ReadingShape> odd = {
        {"ram.used", Scale::Other, kNaN}, // no total memory to take shares of
        {"ram.used", Scale::Other, 0.0},
        {"cpu.total", Scale::Other, kNaN},  // not a share
        {"sensors.x.y", Scale::Ratio, 1.0}, // not a temperature
        {"disk..used", Scale::Ratio, 1.0},  // no file system named
        {"battery.BAT0.energy", Scale::Ratio, 1.0},
        {"cpu.totally", Scale::Ratio, 1.0},
    };
    EXPECT_TRUE(AlertDefaults::rulesFor(odd, true).empty());

    // A critical of 105 gives a warning 5 below, at 100; out-of-range criticals of 255 and -40
    // fall back to 90.
    EXPECT_DOUBLE_EQ(AlertDefaults::temperatureWarning(105.0), 100.0);
    EXPECT_DOUBLE_EQ(AlertDefaults::temperatureWarning(255.0), 90.0);
    EXPECT_DOUBLE_EQ(AlertDefaults::temperatureWarning(-40.0), 90.0);
    // An Other reading with no full scale has no margin, given as NaN.
    EXPECT_TRUE(std::isnan(AlertDefaults::margin(Scale::Other, kNaN)));
}

} // namespace
} // namespace velto
