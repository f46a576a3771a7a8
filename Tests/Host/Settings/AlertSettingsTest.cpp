/*
 * Checks AlertSettings::ruleFor, which merges a stored alert into the default rule for a reading's
 * shape of key, scale and maximum. The stored alert holds optional JSON for enabled, warning,
 * critical and duration. A stored field replaces its default only when it has the right type, lies
 * in range and keeps the two thresholds in order; otherwise the default stays, and for a crossed
 * pair both defaults stay. The master notify switch passed last turns every rule off when false.
 * Also checks shapeOf, thresholdRange and criticalValue.
 */
#include "Settings/AlertSettings.h"

#include <QJsonArray>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;
using velto::AlertSettings::StoredAlert;

namespace {

using Stored = std::optional<QJsonValue>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A memory shape with a 16e9 maximum: default thresholds scale with it, 0.90 × 16e9 = 14.4e9 to
// warn and 0.97 × 16e9 = 15.52e9 for critical.
AlertDefaults::ReadingShape memory() {
    return {"ram.used", AlertDefaults::Scale::Other, 16e9};
}

AlertDefaults::ReadingShape cpu() {
    return {"cpu.total", AlertDefaults::Scale::Ratio, 1.0};
}

AlertDefaults::ReadingShape battery() {
    return {"battery.BAT0.charge", AlertDefaults::Scale::Ratio, 1.0};
}

} // namespace

TEST(AlertSettings, NothingStoredGivesTheDefaultRuleOnExactlyWithTheMasterSwitch) {
    // With nothing stored, only the enabled flag differs between these two, and it follows the
    // master switch passed last.
    const AlertRule off = AlertSettings::ruleFor(memory(), {}, false);
    const AlertRule on = AlertSettings::ruleFor(memory(), {}, true);
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.key, "ram.used");
    EXPECT_DOUBLE_EQ(on.warning, 0.90 * 16e9);
    EXPECT_DOUBLE_EQ(on.critical, 0.97 * 16e9);
    // Memory waits 60 by default; the CPU default, checked further down, is 120.
    EXPECT_EQ(on.duration, 60.0);
    EXPECT_TRUE(AlertRules::isValid(on));

    // An empty key is how ruleFor returns no rule at all.
    EXPECT_TRUE(AlertSettings::ruleFor({"network.rx", AlertDefaults::Scale::Other, kNaN}, {}, true)
                    .key.empty())
        << "a reading without a default rule gets none from the settings either";
}

TEST(AlertSettings, StoredFieldsOverrideOneByOne) {
    // Fields left unset keep their defaults; each stored one replaces only its own.
    StoredAlert stored;
    stored.warning = QJsonValue(0.8);
    stored.duration = QJsonValue(15);
    AlertRule rule = AlertSettings::ruleFor(cpu(), stored, true);
    EXPECT_EQ(rule.warning, 0.8);
    EXPECT_TRUE(std::isnan(rule.critical)) << "the default CPU rule has one level";
    EXPECT_EQ(rule.duration, 15.0);
    EXPECT_EQ(rule.margin, 0.05) << "the margin is not a setting";

    stored.critical = QJsonValue(0.95);
    stored.enabled = QJsonValue(false);
    rule = AlertSettings::ruleFor(cpu(), stored, true);
    EXPECT_EQ(rule.critical, 0.95);
    EXPECT_FALSE(rule.enabled);

    stored.enabled = QJsonValue(true);
    EXPECT_FALSE(AlertSettings::ruleFor(cpu(), stored, false).enabled)
        << "the master switch off turns every rule off, whatever its own switch says";

    StoredAlert noCritical;
    // Unlike an unset critical, which keeps 0.97 × 16e9, an explicit null clears it.
    noCritical.critical = QJsonValue(QJsonValue::Null);
    EXPECT_TRUE(std::isnan(AlertSettings::ruleFor(memory(), noCritical, true).critical))
        << "a stored null is a rule without a critical level";
}

TEST(AlertSettings, WrongTypesAndAbsurdValuesReadAsTheDefaults) {
    const AlertRule defaults = AlertSettings::ruleFor(battery(), {}, true);
    // Each bad value is stored as both warning and critical for the battery: text, an array, a
    // boolean, shares outside 0 to 1, infinity and NaN.
    for (const Stored& bad : {Stored(QStringLiteral("0.2")), Stored(QJsonArray{0.2}), Stored(true),
                              Stored(-0.1), Stored(1.5), Stored(kInfinity), Stored(kNaN)}) {
        // 1.5 is no share of a battery, but a fine number of seconds.
        const Stored duration = bad == Stored(1.5) ? Stored() : bad;
        const AlertRule rule =
            AlertSettings::ruleFor(battery(), {std::nullopt, bad, bad, duration}, true);
        EXPECT_EQ(rule.warning, defaults.warning);
        EXPECT_EQ(rule.critical, defaults.critical);
        EXPECT_EQ(rule.duration, defaults.duration);
        EXPECT_TRUE(AlertRules::isValid(rule));
    }
    // Durations of 0.5 and 86401 fall back to the CPU default of 120, while 1.5 and 15 are kept,
    // so the accepted range lies between those.
    for (const double duration : {0.0, -30.0, 0.5, 86401.0}) {
        StoredAlert stored;
        stored.duration = QJsonValue(duration);
        EXPECT_EQ(AlertSettings::ruleFor(cpu(), stored, true).duration, 120.0) << duration;
    }
    StoredAlert text;
    text.enabled = QJsonValue(QStringLiteral("no"));
    // Text is not a boolean, so the rule keeps its default of on while the master switch is on.
    EXPECT_TRUE(AlertSettings::ruleFor(cpu(), text, true).enabled);
}

TEST(AlertSettings, ThresholdsInTheWrongOrderReadAsTheDefaultPair) {
    // The battery warns below 10% and is critical below 5%: a critical above the warning
    // would never be reached before it.
    StoredAlert crossed;
    // A warning of 0.05 below a critical of 0.2 is crossed for a reading that alerts as it falls,
    // and both revert, not just one.
    crossed.warning = QJsonValue(0.05);
    crossed.critical = QJsonValue(0.2);
    AlertRule rule = AlertSettings::ruleFor(battery(), crossed, true);
    EXPECT_DOUBLE_EQ(rule.warning, 0.10);
    EXPECT_DOUBLE_EQ(rule.critical, 0.05);

    StoredAlert equal;
    // Equal thresholds count as out of order too.
    equal.warning = QJsonValue(15e9);
    equal.critical = QJsonValue(15e9);
    rule = AlertSettings::ruleFor(memory(), equal, true);
    EXPECT_DOUBLE_EQ(rule.warning, 0.90 * 16e9);
    EXPECT_DOUBLE_EQ(rule.critical, 0.97 * 16e9);

    StoredAlert warningOnly;
    // 15.8e9 lies above the default critical of 15.52e9 it would pair with.
    warningOnly.warning = QJsonValue(15.8e9);
    rule = AlertSettings::ruleFor(memory(), warningOnly, true);
    EXPECT_DOUBLE_EQ(rule.warning, 0.90 * 16e9)
        << "a warning beyond the default critical threshold is out of order too";
    EXPECT_TRUE(AlertRules::isValid(rule));
}

TEST(AlertSettings, ShapesAndRangesFollowTheReadingsUnit) {
    // Only the key, unit and maximum are set; these are what shapeOf carries over into the shape.
    Reading temperature;
    temperature.key = QStringLiteral("sensors.coretemp.package");
    temperature.unit = ReadingUnit::DegreesCelsius;
    temperature.maximum = 100.0;
    const AlertDefaults::ReadingShape shape = AlertSettings::shapeOf(temperature);
    EXPECT_EQ(shape.key, "sensors.coretemp.package");
    EXPECT_EQ(shape.scale, AlertDefaults::Scale::Celsius);
    EXPECT_EQ(shape.maximum, 100.0);
    EXPECT_EQ(AlertSettings::thresholdRange(shape).high, AlertSettings::kHottest)
        << "a user may set a threshold above the driver's critical value";

    Reading used;
    used.key = QStringLiteral("ram.used");
    used.unit = ReadingUnit::Bytes;
    used.maximum = 8e9;
    // Bytes have no scale of their own, so the range tops out at the reading's maximum.
    EXPECT_EQ(AlertSettings::shapeOf(used).scale, AlertDefaults::Scale::Other);
    EXPECT_EQ(AlertSettings::thresholdRange(AlertSettings::shapeOf(used)).high, 8e9);
    used.maximum = kNaN;
    // Without a maximum, the range does not hold even 0, so no threshold fits.
    EXPECT_FALSE(AlertSettings::thresholdRange(AlertSettings::shapeOf(used)).contains(0.0));

    // criticalValue turns NaN into null, the same form ruleFor reads as no critical level.
    EXPECT_TRUE(AlertSettings::criticalValue(kNaN).isNull());
    EXPECT_EQ(AlertSettings::criticalValue(0.5), QJsonValue(0.5));
}
