/*
 * Checks LoadFormat's two readings of a load fraction: the three-wide percent text and the load
 * level it falls in. It also checks that loadColor hands back the primary colour for the normal
 * level.
 */
#include "GaugeKit/LoadFormat.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// 0.005 gives "  0%" and 0.015 gives "  2%", so a half rounds to the even neighbour; 0.896 rounds
// up to " 90%".
TEST(LoadFormatTest, PercentPadsToThreeAndRoundsHalfToEven) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "  0%"},    {0.42, " 42%"},  {1.0, "100%"},   {0.896, " 90%"},
        {0.7499, " 75%"}, {0.005, "  0%"}, {0.015, "  2%"}, {0.995, "100%"},
    };
    for (const auto& [fraction, text] : cases) {
        EXPECT_EQ(LoadFormat::percent(fraction), QLatin1String(text)) << fraction;
    }
}

// 0.896 shows as " 90%" yet stays Elevated: the critical level starts at 0.9 of the raw fraction,
// and the elevated level at 0.75.
TEST(LoadFormatTest, LoadLevelFollowsTheFractionNotTheRoundedFigure) {
    const std::pair<double, LoadLevel> cases[] = {
        {0.904, LoadLevel::Critical}, {0.9, LoadLevel::Critical},  {0.896, LoadLevel::Elevated},
        {0.75, LoadLevel::Elevated},  {0.7499, LoadLevel::Normal}, {0.0, LoadLevel::Normal},
    };
    for (const auto& [fraction, level] : cases) {
        EXPECT_EQ(LoadFormat::loadLevel(fraction), level) << fraction;
    }
    const QColor primary(12, 34, 56);
    EXPECT_EQ(LoadFormat::loadColor(LoadLevel::Normal, primary), primary);
}

} // namespace
} // namespace velto
