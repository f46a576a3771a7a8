/*
 * Checks ReadingFormat::text, which renders a raw double in the notation of its ReadingUnit.
 * Ratios become percentages and byte sizes use binary units; rates, Celsius, RPM, watts, counts
 * and durations each have their own form. NaN and infinity read as an em dash for every unit
 * tried, and negative sizes and rates read as zero.
 */
#include <VeltoPluginKit/ReadingFormat.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

using ReadingFormat::text;

TEST(ReadingFormat, EachUnitReadsInTheFormItsGaugesUse) {
    EXPECT_EQ(text(0.424, ReadingUnit::Ratio), QStringLiteral("42%"));
    EXPECT_EQ(text(1.0, ReadingUnit::Ratio), QStringLiteral("100%"));
    // 8321499136 / 1024^3 = 7.75, so sizes divide by powers of 1024 and keep two decimals.
    EXPECT_EQ(text(8321499136.0, ReadingUnit::Bytes), QStringLiteral("7.75 GiB"));
    // Same number and unit as RateFormat gives for 1536, without the fixed-width padding.
    EXPECT_EQ(text(1536.0, ReadingUnit::BytesPerSecond), QStringLiteral("1.5 KB/s"));
    // 47.4 rounds to a whole degree, and a narrow no-break space separates the number from °C.
    EXPECT_EQ(text(47.4, ReadingUnit::DegreesCelsius), QStringLiteral("47\u202f°C"));
    // 1199.6 rounds up to 1200 rather than truncating.
    EXPECT_EQ(text(1199.6, ReadingUnit::RevolutionsPerMinute), QStringLiteral("1200 RPM"));
    EXPECT_EQ(text(12.46, ReadingUnit::Watts), QStringLiteral("12.5 W"));
    EXPECT_EQ(text(12.0, ReadingUnit::Count), QStringLiteral("12"));
}

TEST(ReadingFormat, DurationsStepFromSecondsToMinutesToHours) {
    EXPECT_EQ(text(59.0, ReadingUnit::Seconds), QStringLiteral("59 s"));
    // 119 s still reads in seconds, so minutes start at two minutes or later.
    EXPECT_EQ(text(119.0, ReadingUnit::Seconds), QStringLiteral("119 s"));
    EXPECT_EQ(text(185.0, ReadingUnit::Seconds), QStringLiteral("3 min"));
    // 7199 / 60 = 119.98 reads as 119, so minutes truncate rather than round. The text stays in
    // minutes just below two hours.
    EXPECT_EQ(text(7199.0, ReadingUnit::Seconds), QStringLiteral("119 min"));
    // 11159 s reads as 3 h 5 min; the leftover 59 s is dropped, not rounded into a sixth minute.
    EXPECT_EQ(text(3 * 3600.0 + 5 * 60.0 + 59.0, ReadingUnit::Seconds),
              QStringLiteral("3 h 5 min"));
}

TEST(ReadingFormat, WhatIsNotANumberOrOutOfRangeNeverReadsAsGarbage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (ReadingUnit unit : {ReadingUnit::Ratio, ReadingUnit::Bytes, ReadingUnit::BytesPerSecond,
                             ReadingUnit::DegreesCelsius, ReadingUnit::Seconds}) {
        EXPECT_EQ(text(nan, unit), QStringLiteral("\u2014"));
        EXPECT_EQ(text(inf, unit), QStringLiteral("\u2014"));
    }
    // A negative size or rate is no reading of either; they read as nothing moved.
    EXPECT_EQ(text(-5.0, ReadingUnit::Bytes), QStringLiteral("0 bytes"));
    // A negative rate reads as zero with one decimal, matching how rates look elsewhere.
    EXPECT_EQ(text(-5.0, ReadingUnit::BytesPerSecond), QStringLiteral("0.0 B/s"));
    // Past what 64 bits hold, sizes stay finite text rather than overflowing.
    EXPECT_FALSE(text(1e300, ReadingUnit::Bytes).isEmpty());
    // Temperatures below zero are real readings.
    EXPECT_EQ(text(-12.0, ReadingUnit::DegreesCelsius), QStringLiteral("-12\u202f°C"));
}

} // namespace
} // namespace velto
