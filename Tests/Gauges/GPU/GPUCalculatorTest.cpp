/*
 * Checks the pure conversions behind the GPU gauge. GPUCalculator::utilization reads a percent
 * from a QVariant map under one exact key and turns it into a fraction clamped to 0..1.
 * GPUCalculator::highest picks the busiest accelerator's fraction. DrmStatistics decides which
 * sysfs entry names are cards and parses gpu_busy_percent text into that same map. The last test
 * feeds fromBusyPercent straight into utilization, so text parsing and clamping are checked as one
 * path.
 */
#include "GPUCore/GPUCalculator.h"

#include "GPUCore/DrmStatistics.h"

#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

// Puts the value alone under the expected key, so each case tests only how the value converts.
std::optional<double> utilization(const QVariant& value) {
    return GPUCalculator::utilization({{QStringLiteral("Device Utilization %"), value}});
}

TEST(GPUCalculatorTest, PercentBecomesAClampedFraction) {
    // Worked cases: 150 clamps to 1.0 and -5 to 0.0. 2^40 as an unsigned 64-bit value must also
    // come out as 1.0, not as a wrapped or negative number, and infinity clamps the same way.
    const std::pair<QVariant, double> cases[] = {{37, 0.37},
                                                 {150, 1.0},
                                                 {-5, 0.0},
                                                 {0, 0.0},
                                                 {-0.0, 0.0},
                                                 {37.5, 0.375},
                                                 {QVariant::fromValue(37u), 0.37},
                                                 {QVariant::fromValue(qulonglong{1} << 40), 1.0},
                                                 {std::numeric_limits<double>::infinity(), 1.0}};
    for (const auto& [value, expected] : cases) {
        const std::optional<double> fraction = utilization(value);
        ASSERT_TRUE(fraction) << value.toString().toStdString();
        EXPECT_DOUBLE_EQ(*fraction, expected) << value.toString().toStdString();
        // A -0.0 input must come back as +0.0, so that formatting it cannot show a minus sign.
        EXPECT_FALSE(std::signbit(*fraction)) << "no \"-0%\"";
    }
}

TEST(GPUCalculatorTest, AnythingButANumberUnderTheKeyIsAbsent) {
    EXPECT_FALSE(GPUCalculator::utilization({}));
    // The key must match exactly: a missing "%" or a lowercase spelling both give no value.
    EXPECT_FALSE(GPUCalculator::utilization({{QStringLiteral("Device Utilization"), 37},
                                             {QStringLiteral("device utilization %"), 37}}));
    // QVariant converts each of these to a number, and none is one.
    for (const QVariant& value :
         {QVariant(QStringLiteral("37")), QVariant(QByteArray("37")), QVariant(true), QVariant(),
          QVariant(QVariantList{37}), QVariant(std::numeric_limits<double>::quiet_NaN())}) {
        // QVariant can convert these values to numbers, so each one must be turned away by its
        // type rather than by the conversion. NaN must also be turned away.
        EXPECT_FALSE(utilization(value)) << value.typeName();
    }
}

TEST(GPUCalculatorTest, TheReadingIsTheBusiestAccelerator) {
    // An empty list gives no value at all, which is kept apart from 0.0, an idle accelerator.
    EXPECT_FALSE(GPUCalculator::highest({}));
    EXPECT_EQ(GPUCalculator::highest({{QStringLiteral("i915"), 0.0}}), 0.0)
        << "an idle accelerator still reports";
    EXPECT_EQ(
        GPUCalculator::highest(
            {{QStringLiteral("a"), 0.2}, {QStringLiteral("b"), 0.7}, {QStringLiteral("c"), 0.1}}),
        0.7);
}

TEST(DrmStatisticsTest, CardNamesAndBusyFiles) {
    EXPECT_EQ(DrmStatistics::cardNumber("card12"), 12u);
    // Only "card" followed by digits counts. Connectors, render nodes, a sign, no digits or a
    // number too long to accept are all rejected.
    for (const char* name : {"card", "card0-DP-1", "renderD128", "card-1", "card99999999999"}) {
        EXPECT_FALSE(DrmStatistics::cardNumber(name)) << name;
    }
    const auto busy = [](std::string_view text) {
        return GPUCalculator::utilization(DrmStatistics::fromBusyPercent(text));
    };
    EXPECT_EQ(busy("37\n"), 0.37);
    EXPECT_EQ(busy("  0 \n"), 0.0);
    // Only a plain decimal integer, with whitespace around it, is accepted. A sign, hex, a
    // fraction, a percent sign, two numbers or an overflowing value all give an empty map.
    for (const char* text : {"", "\n", "abc\n", "37%\n", "37 40\n", "3.7\n", "+37", "0x25",
                             "99999999999999999999999\n"}) {
        EXPECT_TRUE(DrmStatistics::fromBusyPercent(text).isEmpty()) << text;
    }
}

} // namespace
} // namespace velto
