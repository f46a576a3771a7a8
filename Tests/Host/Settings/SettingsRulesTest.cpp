/*
 * Pins down the SettingsRules functions that turn whatever is stored under a key (possibly
 * nothing, or the wrong JSON type) into a usable setting. Each test feeds good values, edge values
 * and unusable ones, and checks the exact fallback that each unusable case gives.
 */
#include "Settings/SettingsRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <limits>

using velto::SettingsRules::compactMenuBar;
using velto::SettingsRules::objectAsBool;
using velto::SettingsRules::refreshInterval;

namespace {

using Stored = std::optional<QJsonValue>;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// Only true, false and the numbers exactly 0 and 1 convert, with -0.0 counting as 0. Absence,
// null, 2, -1, 0.5, strings and arrays return the fallback, and each is checked with both
// fallbacks.
TEST(SettingsRules, OnlyBooleansAndTheNumbersZeroAndOneAreBools) {
    EXPECT_TRUE(objectAsBool(QJsonValue(1.0), false));
    EXPECT_FALSE(objectAsBool(QJsonValue(0), true));
    EXPECT_FALSE(objectAsBool(QJsonValue(-0.0), true));
    for (const Stored& other :
         {Stored(), Stored(QStringLiteral("no")), Stored(QStringLiteral("1")), Stored(2),
          Stored(-1), Stored(0.5), Stored(QJsonValue::Null), Stored(QJsonArray{false})}) {
        EXPECT_TRUE(objectAsBool(other, true));
        EXPECT_FALSE(objectAsBool(other, false));
    }
}

// Positive finite numbers are kept with no upper bound, so 1e308 stays. Any positive value below
// 0.5, down to the smallest denormal, is raised to 0.5. Zero, negatives, NaN, both infinities and
// non-numbers read as 1.0.
TEST(SettingsRules, RefreshIntervalIsOneSecondUnlessAPositiveNumberIsStored) {
    EXPECT_EQ(refreshInterval(QJsonValue(12)), 12.0);
    EXPECT_EQ(refreshInterval(QJsonValue(0.5)), 0.5);
    EXPECT_EQ(refreshInterval(QJsonValue(0.75)), 0.75);
    EXPECT_EQ(refreshInterval(QJsonValue(1e308)), 1e308) << "shown as stored";
    // Below the settings window's minimum: a hand-edited file cannot make velto spin.
    for (const double tiny : {1e-9, 0.49, std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(refreshInterval(QJsonValue(tiny)), 0.5) << tiny;
    // Infinity cannot be stored in JSON: once written it would come back as null.
    for (const Stored& unusable :
         {Stored(), Stored(0), Stored(-3), Stored(std::numeric_limits<double>::quiet_NaN()),
          Stored(kInfinity), Stored(-kInfinity), Stored(QStringLiteral("2.5")), Stored(true)})
        EXPECT_EQ(refreshInterval(unusable), 1.0);
}

// Unlike refreshInterval, the timer value is also capped at 86400 seconds: 86401, 1e308 and
// +infinity all give 86400. Tiny positives give 0.5, while zero, negatives, -infinity and NaN give
// 1.0.
TEST(SettingsRules, TimersRunAtLeastOnceADayAndNeverSpin) {
    using velto::SettingsRules::timerInterval;
    EXPECT_EQ(timerInterval(12), 12.0);
    EXPECT_EQ(timerInterval(0.5), 0.5);
    EXPECT_EQ(timerInterval(86400), 86400.0);
    EXPECT_EQ(timerInterval(86401), 86400.0);
    EXPECT_EQ(timerInterval(1e308), 86400.0);
    EXPECT_EQ(timerInterval(kInfinity), 86400.0);
    EXPECT_EQ(timerInterval(1e-9), 0.5);
    for (const double unusable : {0.0, -3.0, -kInfinity, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(timerInterval(unusable), 1.0) << unusable;
}

// Values below 1e6 keep one decimal, so 12 shows as 12.0 and 999999.9 stays as it is. From 1e6 the
// label switches to exponent form, the largest double shows with four significant digits, and
// infinity prints as inf.
TEST(SettingsRules, RefreshLabelStaysShortForAnyInterval) {
    using velto::SettingsRules::refreshLabel;
    EXPECT_EQ(refreshLabel(1.5), QStringLiteral("Refresh every 1.5s"));
    EXPECT_EQ(refreshLabel(12), QStringLiteral("Refresh every 12.0s"));
    EXPECT_EQ(refreshLabel(86400), QStringLiteral("Refresh every 86400.0s"));
    EXPECT_EQ(refreshLabel(999999.9), QStringLiteral("Refresh every 999999.9s"));
    EXPECT_EQ(refreshLabel(1e6), QStringLiteral("Refresh every 1e+06s"));
    EXPECT_EQ(refreshLabel(1e308), QStringLiteral("Refresh every 1e+308s"));
    EXPECT_EQ(refreshLabel(std::numeric_limits<double>::max()),
              QStringLiteral("Refresh every 1.798e+308s"));
    EXPECT_EQ(refreshLabel(kInfinity), QStringLiteral("Refresh every infs"));
}

// The first argument is the new key and the second the older one. The older value counts only when
// the new key is absent, so a non-boolean under the new key, such as 2 or null, yields false
// instead of falling back.
TEST(SettingsRules, AnythingUnderTheNewCompactKeyHidesTheOlderOne) {
    EXPECT_FALSE(compactMenuBar(Stored(), Stored()));
    EXPECT_TRUE(compactMenuBar(Stored(), QJsonValue(1)));
    EXPECT_FALSE(compactMenuBar(QJsonValue(false), QJsonValue(true)));
    EXPECT_TRUE(compactMenuBar(QJsonValue(true), QJsonValue(false)));
    EXPECT_FALSE(compactMenuBar(QJsonValue(2), QJsonValue(true)));
    EXPECT_FALSE(compactMenuBar(QJsonValue(QJsonValue::Null), QJsonValue(true)));
}

// Accepts whole numbers from 1 to 65535, including a double such as 9200.0. Fractions,
// out-of-range values, infinity, strings, booleans and null give 9101.
TEST(SettingsRules, MetricsPortIsAWholeNumberInRangeElseTheDefault) {
    using velto::SettingsRules::metricsPort;
    EXPECT_EQ(metricsPort(std::nullopt), 9101);
    EXPECT_EQ(metricsPort(QJsonValue(1)), 1);
    EXPECT_EQ(metricsPort(QJsonValue(65535)), 65535);
    EXPECT_EQ(metricsPort(QJsonValue(9200.0)), 9200);
    // 0 would let the system pick a port no scrape configuration can name.
    for (const QJsonValue& bad :
         {QJsonValue(0), QJsonValue(-1), QJsonValue(65536), QJsonValue(9100.5),
          QJsonValue(kInfinity), QJsonValue(QStringLiteral("9200")), QJsonValue(true),
          QJsonValue(QJsonValue::Null)})
        EXPECT_EQ(metricsPort(bad), 9101) << bad.toVariant().toString().toStdString();
}

TEST(SettingsRules, MetricsAddressIsTheLoopbackUnlessTextIsStored) {
    using velto::SettingsRules::metricsAddress;
    using velto::SettingsRules::metricsTextfileDirectory;
    EXPECT_EQ(metricsAddress(std::nullopt), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(metricsAddress(QJsonValue(QStringLiteral("  \t"))), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(metricsAddress(QJsonValue(7)), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(metricsAddress(QJsonValue(QStringLiteral(" ::1 "))), QStringLiteral("::1"));
    // Not checked here: a wrong address must reach the endpoint, which reports it.
    EXPECT_EQ(metricsAddress(QJsonValue(QStringLiteral("nowhere"))), QStringLiteral("nowhere"));
    EXPECT_EQ(metricsTextfileDirectory(std::nullopt), QString());
    EXPECT_EQ(metricsTextfileDirectory(QJsonValue(false)), QString());
    EXPECT_EQ(metricsTextfileDirectory(QJsonValue(QStringLiteral("/var/lib/x "))),
              QStringLiteral("/var/lib/x"));
}
