#include "RAMCore/MemInfoParser.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>

namespace velto {
namespace {

std::string fixture(const char* name) {
    QFile file(QStringLiteral(VELTO_MEMINFO_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

std::uint64_t usedPages(const RAMPageCounts& pages) {
    return pages.wired + pages.active + pages.compressed;
}

TEST(MemInfoParserTest, RecordedAndHandMadeFiles) {
    const MemInfo inUse{.memTotal = 16384000,
                        .memFree = 1024000,
                        .memAvailable = 6400000,
                        .unevictable = 64000,
                        .sUnreclaim = 256000,
                        .kernelStack = 25600,
                        .pageTables = 102400,
                        .zswap = 512000};
    MemInfo noZswap = inUse;
    noZswap.zswap = 0;
    const std::pair<const char*, MemInfo> cases[] = {
        {"debian12-vm-6.18.txt",
         {.memTotal = 24683716,
          .memFree = 22669848,
          .memAvailable = 24257340,
          .unevictable = 15868,
          .sUnreclaim = 28876,
          .kernelStack = 1864,
          .pageTables = 1316}},
        {"handmade-zswap-in-use.txt", inUse},
        {"handmade-no-zswap.txt", noZswap},
        // Only "<n> kB" values count, the first of two lines with one key, and
        // Active(anon) or MemTotalx are other keys.
        {"handmade-garbage.txt",
         {.memTotal = 16384000, .memFree = 1024000, .memAvailable = 6400000}},
    };
    for (const auto& [file, info] : cases) {
        EXPECT_EQ(MemInfoParser::parse(fixture(file)), info) << file;
    }
}

TEST(MemInfoParserTest, ReadingWithoutARequiredLineIsAbsent) {
    EXPECT_FALSE(MemInfoParser::parse(fixture("handmade-missing-memfree.txt")));
    EXPECT_FALSE(MemInfoParser::parse(fixture("handmade-no-memavailable.txt")))
        << "a kernel before 3.14 gives no figure for memory in use";
    EXPECT_FALSE(MemInfoParser::parse(std::string(4096, '\0')));
}

// The used figure of each file is what `free -k` printed for it, bind-mounted over
// /proc/meminfo (Tests/fixtures/meminfo/README.md): MemTotal - MemAvailable. Page
// cache on the active list and idle program memory on the inactive list must not
// move it.
TEST(MemInfoParserTest, UsedIsWhatFreeShows) {
    const struct {
        const char* file;
        std::uint64_t freeUsedKiB;
        RAMPageCounts pages; // of 4 KiB
    } cases[] = {
        {"debian12-vm-6.18-page-cache.txt",
         810232,
         {.free = 16489396 / 4,
          .active = (810232 - 68872) / 4, // wired 16884 + 46488 + 2216 + 3284
          .inactive = (23921112 - 16489396) / 4,
          .wired = 68872 / 4}},
        {"debian12-vm-6.18.txt",
         426376,
         {.free = 22669848 / 4,
          .active = (426376 - 47924) / 4,
          .inactive = (24257340 - 22669848) / 4,
          .wired = 47924 / 4}},
        {"handmade-zswap-in-use.txt",
         9984000,
         {.free = 256000,
          .active = (9984000 - 448000 - 512000) / 4,
          .inactive = (6400000 - 1024000) / 4,
          .wired = 448000 / 4,
          .compressed = 512000 / 4}},
        {"handmade-no-zswap.txt",
         9984000,
         {.free = 256000,
          .active = (9984000 - 448000) / 4,
          .inactive = (6400000 - 1024000) / 4,
          .wired = 448000 / 4}},
        {"handmade-idle-anon.txt",
         6912000,
         {.free = 64000,
          .active = (6912000 - 339200) / 4, // wired 64000 + 192000 + 19200 + 64000
          .inactive = (1280000 - 256000) / 4,
          .wired = 339200 / 4}},
    };
    for (const auto& c : cases) {
        const std::optional<MemInfo> info = MemInfoParser::parse(fixture(c.file));
        ASSERT_TRUE(info) << c.file;
        const RAMPageCounts pages = MemInfoParser::pageCounts(*info, 4096);
        EXPECT_EQ(pages, c.pages) << c.file;
        EXPECT_EQ(usedPages(pages) * 4096, c.freeUsedKiB * 1024) << c.file;
        // The same in 64 KiB pages, up to the rounding of the whole.
        EXPECT_EQ(usedPages(MemInfoParser::pageCounts(*info, 65536)), c.freeUsedKiB / 64) << c.file;
    }
}

TEST(MemInfoParserTest, PageCountsRoundTheWholeAndNeverExceedIt) {
    // Wired parts of 3 KiB are 3 pages of 4 KiB together, though none is a page alone;
    // 30 KiB in use are 7 pages whichever way its parts fall.
    const MemInfo odd{.memTotal = 40,
                      .memFree = 2,
                      .memAvailable = 10,
                      .unevictable = 3,
                      .sUnreclaim = 3,
                      .kernelStack = 3,
                      .pageTables = 3,
                      .zswap = 5};
    EXPECT_EQ(MemInfoParser::pageCounts(odd, 4096),
              (RAMPageCounts{.free = 0, .active = 3, .inactive = 2, .wired = 3, .compressed = 1}));

    // Kernel figures taken a moment apart may not agree; the classes in use still
    // add up to MemTotal - MemAvailable, and nothing goes below zero.
    const MemInfo skewed{.memTotal = 1000,
                         .memFree = 900,
                         .memAvailable = 800,
                         .unevictable = 150,
                         .kernelStack = 100,
                         .zswap = 120};
    EXPECT_EQ(
        MemInfoParser::pageCounts(skewed, 1024),
        (RAMPageCounts{.free = 900, .active = 0, .inactive = 0, .wired = 80, .compressed = 120}));
    const MemInfo overfull{.memTotal = 1000, .memFree = 1200, .memAvailable = 1500};
    EXPECT_EQ(MemInfoParser::pageCounts(overfull, 1024),
              (RAMPageCounts{.free = 1200, .inactive = 300}));

    EXPECT_EQ(MemInfoParser::pageCounts(odd, 0), RAMPageCounts{});
    EXPECT_EQ(MemInfoParser::totalBytes(odd), 40u * 1024);
}

} // namespace
} // namespace velto
