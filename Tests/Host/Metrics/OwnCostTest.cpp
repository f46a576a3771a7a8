#include "Metrics/OwnCost.h"

#include <gtest/gtest.h>
#include <vector>

using velto::OwnCost::residentBytes;
using velto::OwnCost::spentOver;
using velto::OwnCost::TickRing;
using velto::OwnCost::TickSample;

TEST(OwnCost, ResidentMemoryIsTheSecondFieldOfStatmInPages) {
    EXPECT_EQ(residentBytes("104235 5321 1873 1 0 21345 0\n", 4096), 5321.0 * 4096);
    EXPECT_EQ(residentBytes("7 0 0 0 0 0 0", 16384), 0.0);
    // Larger than 32 bits of pages must not wrap.
    EXPECT_EQ(residentBytes("1 5000000000 0", 4096), 5000000000.0 * 4096);
}

TEST(OwnCost, MalformedStatmHasNoResidentMemory) {
    for (const char* text :
         {"", "\n", "104235", "104235 ", "104235 -5 0", "104235 12x 0", "abc 12 0", "104235\n5321"})
        EXPECT_FALSE(residentBytes(text, 4096)) << '"' << text << '"';
    EXPECT_FALSE(residentBytes("1 2 3", 0));
    EXPECT_FALSE(residentBytes("1 2 3", -4096));
}

TEST(OwnCost, LastMinuteIsTheNewestTotalLessTheOneAMinuteBefore) {
    std::vector<TickSample> none;
    EXPECT_EQ(spentOver(none, 60), 0);
    const std::vector<TickSample> one{{10, 500}};
    EXPECT_EQ(spentOver(one, 60), 0) << "one sample spans no time";

    // Less than a minute of history: all of it since the first sample.
    const std::vector<TickSample> young{{0, 100}, {5, 300}, {10, 900}};
    EXPECT_EQ(spentOver(young, 60), 800);

    // Samples every 5 s over 80 s: the base is the newest one at least 60 s old (t = 20),
    // not the oldest, which would count 20 s too many.
    std::vector<TickSample> old;
    for (int i = 0; i <= 16; ++i)
        old.push_back({i * 5.0, i * 1000LL});
    EXPECT_EQ(spentOver(old, 60), 16000 - 4000);
    // Samples that drifted so none is exactly a minute old: the next older one counts.
    const std::vector<TickSample> drifted{{0, 0}, {31, 50}, {62, 70}, {91, 100}};
    EXPECT_EQ(spentOver(drifted, 60), 100 - 50);
    // A total that went down (an account made anew) never reads as negative time.
    const std::vector<TickSample> reset{{0, 900}, {5, 100}};
    EXPECT_EQ(spentOver(reset, 60), 0);
}

TEST(OwnCost, TheRingKeepsTheNewestSamplesOldestFirstAcrossTheWrap) {
    TickRing<4> ring;
    EXPECT_EQ(ring.size(), 0u);
    for (int i = 0; i < 3; ++i)
        ring.push({double(i), i * 10LL});
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[0].nanoseconds, 0);
    EXPECT_EQ(ring[2].nanoseconds, 20);
    for (int i = 3; i < 11; ++i)
        ring.push({double(i), i * 10LL});
    ASSERT_EQ(ring.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ring[i].nanoseconds, static_cast<long long>(70 + 10 * i)) << i;
    // Over the wrap the window still finds the newest sample old enough.
    EXPECT_EQ(spentOver(ring, 2.0), 100 - 80);
    EXPECT_EQ(spentOver(ring, 60.0), 100 - 70) << "less history than the window";
}
