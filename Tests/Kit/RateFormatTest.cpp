/*
 * Checks that RateFormat::string renders a bytes-per-second rate as fixed-width text. The rate
 * steps through 1024-based units up to TB and never goes past TB. Zero, negative, NaN and infinite
 * rates all read as zero.
 */
#include <VeltoPluginKit/RateFormat.h>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

TEST(RateFormatTest, FixedWidthTable) {
    const double kib = 1024.0;
    // Each number is right-aligned in five characters and each unit is left-aligned in five, e.g.
    // "  1.5" + " " + "KB/s ". A number wider than five characters, such as 1023.0 or 1000.0,
    // pushes the text past 11 characters rather than being cut.
    const struct {
        double rate;
        const char* text;
    } cases[] = {
        {0.0, "  0.0 B/s  "},
        {-5.0, "  0.0 B/s  "},
        {std::numeric_limits<double>::quiet_NaN(), "  0.0 B/s  "},
        {512.0, "512.0 B/s  "},
        {1023.0, "1023.0 B/s  "},
        {1024.0, "  1.0 KB/s "},
        {1536.0, "  1.5 KB/s "},
        {kib * kib, "  1.0 MB/s "},
        {kib * kib * kib, "  1.0 GB/s "},
        {kib * kib * kib * kib, "  1.0 TB/s "},
        {std::pow(kib, 5), "1024.0 TB/s "},
        {999.94, "999.9 B/s  "},
        {999.96 * kib, "1000.0 KB/s "}, // rounds to four digits below the next unit
        {0.04, "  0.0 B/s  "},
        {0.05, "  0.1 B/s  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RateFormat::string(c.rate), c.text) << c.rate;
    }
    // 5 + 1 + 5 = 11 characters. The six-character "1023.0" makes 12.
    EXPECT_EQ(RateFormat::string(1536.0).size(), 11u);
    EXPECT_EQ(RateFormat::string(1023.0).size(), 12u);
}

TEST(RateFormatTest, HugeRatesStayInTerabytes) {
    // The largest double still reads in TB, so its number part runs to many digits; only the fixed
    // tail is compared.
    const std::string text = RateFormat::string(std::numeric_limits<double>::max());
    EXPECT_EQ(text.substr(text.size() - 8), ".0 TB/s ");
    // Infinity reads as zero, not as an endless TB figure.
    EXPECT_EQ(RateFormat::string(std::numeric_limits<double>::infinity()), "  0.0 B/s  ");
}

} // namespace
} // namespace velto
