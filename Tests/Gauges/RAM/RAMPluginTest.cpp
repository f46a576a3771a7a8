/*
 * Tests the RAM gauge adapter around one shared RAMMetricsSource. Its menu-bar and detail views
 * both show the source's snapshot, and start and stop reach the source. Its readings list memory
 * in use and then the five classes, in bytes, each scaled to the total. RAMReadingList is also
 * tried alone with no total, and the plugin module is checked against its class names.
 */
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/GaugeModule.h"
#include "Gauges/GaugeKit/ReadingsCheck.h"
#include "MemInfoText.h"
#include "RAMCore/RAMMetricsSource.h"
#include "RAMCore/RAMReadingList.h"
#include "RAMPlugin/RAMGaugeAdapter.h"

#include <QCoreApplication>
#include <QLabel>
#include <VeltoPluginKit/ReadingListWriter.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(RAMGaugeAdapterTest, DrivesOneSourceThatEveryViewShows) {
    test::FixtureRoot root;
    // 64000 KiB with 48000 available leaves 16000 in use, which is a quarter.
    root.write(QStringLiteral("proc/meminfo"), test::memInfo({.total = 64000, .available = 48000}));
    auto source = std::make_shared<RAMMetricsSource>(root.folder());
    RAMGaugeAdapter adapter(source);
    const std::unique_ptr<QWidget> menuBar = adapter.menuBarView();
    const std::unique_ptr<QWidget> detail = adapter.detailView();
    adapter.start(3600);
    // The views update on the next turn of the event loop, so the loop runs once before the labels
    // are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral(" 25%"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("used"))->text(),
              QStringLiteral("Used  25%"));
    adapter.stop();
    EXPECT_FALSE(source->isRunning());
}

TEST(RAMGaugeAdapterTest, ReadingsAreTheMemoryInUseThenTheBreakdownShown) {
    test::FixtureRoot root;
    root.write(QStringLiteral("proc/meminfo"),
               test::memInfo({.total = 64000, .free = 8000, .available = 48000, .wired = 1000}));
    auto source = std::make_shared<RAMMetricsSource>(root.folder());
    RAMGaugeAdapter adapter(source);
    // With no snapshot yet, the adapter writes no readings at all.
    EXPECT_TRUE(test::readingsOf(adapter, *source).empty()) << "nothing read yet";
    adapter.start(3600);

    const RAMSnapshot& memory = *source->latest();
    const auto total = static_cast<double>(memory.totalBytes);
    const auto bytes = [](std::uint64_t count) { return static_cast<double>(count); };
    using enum ReadingUnit;
    const ReadingList& readings = test::readingsOf(adapter, *source);
    test::expectReadings(
        readings, {{"ram.used", "Memory", bytes(memory.usedBytes()), Bytes, total},
                   {"ram.wired", "Wired", bytes(memory.wiredBytes), Bytes, total},
                   {"ram.active", "Active", bytes(memory.activeBytes), Bytes, total},
                   {"ram.inactive", "Inactive", bytes(memory.inactiveBytes), Bytes, total},
                   {"ram.compressed", "Compressed", bytes(memory.compressedBytes), Bytes, total},
                   {"ram.free", "Free", bytes(memory.freeBytes), Bytes, total}});
    EXPECT_EQ(total, 64000.0 * 1024);
    // 16000 KiB used over 64000 is the same quarter that the views show.
    EXPECT_EQ(readings[0].value / readings[0].maximum, 0.25) << "the status item's share";
    EXPECT_EQ(readings[5].value, 8000.0 * 1024);

    // The next reading, in the same tick as the views get it.
    root.write(QStringLiteral("proc/meminfo"), test::memInfo({.total = 64000, .available = 16000}));
    source->tick();
    const Reading& used = test::readingsOf(adapter, *source)[0];
    EXPECT_EQ(used.value / used.maximum, 0.75);
    EXPECT_EQ(used.value, static_cast<double>(source->latest()->usedBytes()));
}

TEST(RAMReadingListTest, MemoryOfUnknownSizeHasNoScale) {
    ReadingList readings;
    ReadingListWriter out(readings);
    // With totalBytes left at zero, each maximum is NaN. Index 2 is the active figure.
    RAMReadingList::write(out, RAMSnapshot{.activeBytes = 4096});
    out.finish();
    ASSERT_EQ(readings.size(), 6u);
    for (const Reading& reading : readings) {
        EXPECT_TRUE(std::isnan(reading.maximum)) << reading.key.toStdString();
    }
    EXPECT_EQ(readings[0].value, 0.0) << "used memory is capped at the total";
    EXPECT_EQ(readings[2].value, 4096.0);
}

TEST(RAMPluginModuleTest, OffersItsPrincipalClassToTheHost) {
    // The module named by VELTO_RAM_PLUGIN_MODULE must match the adapter class, the RAMPluginMain
    // name and the ram/RAM identifiers.
    EXPECT_TRUE(test::checkGaugeModule(
        {VELTO_RAM_PLUGIN_MODULE, "RAMGaugeAdapter", "RAMPluginMain", "ram", "RAM"}));
}

} // namespace
} // namespace velto
