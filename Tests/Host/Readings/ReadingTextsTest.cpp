/*
 * Checks the texts made from a list of readings. The label is the headline reading's value in its
 * unit, or an em dash when there is nothing to show. The description lists first-level readings
 * one per line as label and value. Also checks which keys count as first level.
 */
#include "Readings/ReadingTexts.h"

#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

// Builds a Reading from plain C strings; the last field is NaN in every reading made here.
Reading reading(const char* key, const char* label, double value, ReadingUnit unit) {
    return Reading{QString::fromUtf8(key), QString::fromUtf8(label), value, unit, std::nan("")};
}

TEST(ReadingTexts, TheLabelIsTheHeadlineAsPeopleReadIt) {
    // 0.424 rounds to 42%, and the second reading, a core at 90%, does not show in the label.
    EXPECT_EQ(ReadingTexts::label({reading("cpu.total", "CPU", 0.424, ReadingUnit::Ratio),
                                   reading("cpu.core.0", "Core 1", 0.9, ReadingUnit::Ratio)}),
              "42%");
    // 1536 bytes per second is 1536 / 1024 = 1.5 KB/s.
    EXPECT_EQ(
        ReadingTexts::label({reading("network.rx", "Download", 1536, ReadingUnit::BytesPerSecond)}),
        "1.5 KB/s");
    EXPECT_EQ(
        ReadingTexts::label({reading("gpu.utilization", "GPU", std::nan(""), ReadingUnit::Ratio)}),
        "\u2014");
    EXPECT_EQ(ReadingTexts::label({}), "\u2014");
}

TEST(ReadingTexts, TheDescriptionListsTheFirstLevelWithTheHeadlineFirst) {
    const ReadingList network{
        reading("network.rx", "Download", 1536, ReadingUnit::BytesPerSecond),
        reading("network.tx", "Upload", 0, ReadingUnit::BytesPerSecond),
        reading("network.rx.eth0", "eth0 download", 1536, ReadingUnit::BytesPerSecond),
        reading("network.tx.eth0", "eth0 upload", 0, ReadingUnit::BytesPerSecond)};
    // Only keys with one dot are listed, so the eth0 readings drop out; zero keeps one decimal as
    // 0.0 B/s.
    EXPECT_EQ(ReadingTexts::description(network), "Download: 1.5 KB/s\nUpload: 0.0 B/s");
    // A headline a level down still leads.
    EXPECT_EQ(
        ReadingTexts::description({reading("disk./home.used", "Home", 0.5, ReadingUnit::Ratio),
                                   reading("disk.count", "Disks", 2, ReadingUnit::Count)}),
        "Home: 50%\nDisks: 2");
    // An empty list gives an empty description, not the dash the label uses.
    EXPECT_EQ(ReadingTexts::description({}), "");
}

TEST(ReadingTexts, FirstLevelKeysHaveOneDotBetweenTwoNames) {
    EXPECT_TRUE(ReadingTexts::isFirstLevel("network.tx"));
    EXPECT_TRUE(ReadingTexts::isFirstLevel("ram.used"));
    EXPECT_FALSE(ReadingTexts::isFirstLevel("network.tx.eth0"));
    EXPECT_FALSE(ReadingTexts::isFirstLevel("cpu.core.3"));
    EXPECT_FALSE(ReadingTexts::isFirstLevel("cpu"));
    EXPECT_FALSE(ReadingTexts::isFirstLevel(".total"));
    EXPECT_FALSE(ReadingTexts::isFirstLevel("cpu."));
}

} // namespace
} // namespace velto
