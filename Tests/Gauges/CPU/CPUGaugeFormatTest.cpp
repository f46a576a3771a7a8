/*
 * Checks the label text: total() turns a fraction into a whole percent, rounded to the nearest,
 * after "Total" and two spaces, and coreLabel counts cores from 1.
 */
#include "CPUCore/CPUGaugeFormat.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(CPUGaugeFormatTest, TotalAndCoreLabels) {
    // 0.426 is 42.6%, which rounds up to 43.
    EXPECT_EQ(CPUGaugeFormat::total(0.426), QStringLiteral("Total  43%"));
    EXPECT_EQ(CPUGaugeFormat::total(1.0), QStringLiteral("Total  100%"));
    EXPECT_EQ(CPUGaugeFormat::coreLabel(0), QStringLiteral("Core 1"));
    // Index 127 is labelled as core 128.
    EXPECT_EQ(CPUGaugeFormat::coreLabel(127), QStringLiteral("Core 128"));
}

} // namespace
} // namespace velto
