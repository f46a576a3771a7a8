/*
 * Feeds ProcessStatParser text built by the fixture's statLine or written inline. It checks the
 * fields parseStat returns and the lines it refuses, isKernelThread's two rules,
 * parseResidentBytes, parseRealUid, and how displayName completes a name cut to 15 characters.
 */
#include "ProcessCore/ProcessStatParser.h"

#include "ProcessFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace velto {
namespace {

using namespace std::string_literals;
namespace parser = ProcessStatParser;

TEST(ProcessStatParserTest, ReadsTheFieldsAroundANameHoldingSpacesAndParentheses) {
    test::FixtureProcess p;
    p.pid = 4242;
    // The name holds spaces and both '(' and ')', so the name's own ')' must not be taken as its
    // end.
    p.comm = "my (odd) name) x";
    p.parentPid = 17;
    // Five billion ticks does not fit in 32 bits, so this checks that the field is read whole.
    p.userTicks = 5000000000ULL;
    p.systemTicks = 7;
    p.startTime = 987654321;
    // The name points into the line.
    const std::string line = test::statLine(p);
    const auto stat = parser::parseStat(line);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->pid, 4242);
    EXPECT_EQ(stat->name, "my (odd) name) x");
    // The state and the flags below are statLine's defaults, not set above.
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->parentPid, 17);
    EXPECT_EQ(stat->flags, 0x400000u);
    EXPECT_EQ(stat->userTicks, 5000000000ULL);
    EXPECT_EQ(stat->systemTicks, 7u);
    EXPECT_EQ(stat->startTime, 987654321u);
    EXPECT_FALSE(parser::isKernelThread(*stat));
}

TEST(ProcessStatParserTest, RefusesCutAndGarbledLines) {
    const std::string whole = test::statLine({});
    // Each of these must be refused: empty, unbalanced or reversed parentheses, a non-numeric pid,
    // a line cut before its ' 1000 ' field, a negative parent pid, a non-numeric field, a pid too
    // large for pid_t, and a two-letter state.
    for (const std::string& line :
         {""s, "garbage"s, "12 (x"s, "12 x) S 1"s, ") 12 (x"s, "abc (x) S 1 2 3"s,
          whole.substr(0, whole.find(" 1000 ")),
          "100 (w) S -1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"s,
          "100 (w) S 1 100 100 0 -1 4194304 120 0 3 0 x 0 0 0 20 0 1 0 1000 1 2\n"s,
          "99999999999999 (w) S 1 100 100 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 1000\n"s,
          "100 (w) SS 1 100 100 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 1000\n"s}) {
        EXPECT_FALSE(parser::parseStat(line)) << line;
    }
    // The last field that is read may end the text.
    EXPECT_TRUE(parser::parseStat("100 (w) S 1 100 100 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 1000"));
}

TEST(ProcessStatParserTest, TellsKernelThreadsByFlagOrParent) {
    test::FixtureProcess p;
    // Three routes to a kernel thread: the flag among other bits, a parent of 2, and pid 2 itself
    // with parent 0.
    p.flags = parser::kKernelThreadFlag | 0x40;
    EXPECT_TRUE(parser::isKernelThread(*parser::parseStat(test::statLine(p))));
    p.flags = 0;
    p.parentPid = 2;
    EXPECT_TRUE(parser::isKernelThread(*parser::parseStat(test::statLine(p))));
    p.pid = 2;
    p.parentPid = 0;
    EXPECT_TRUE(parser::isKernelThread(*parser::parseStat(test::statLine(p))));
}

TEST(ProcessStatParserTest, ReadsResidentBytesAndRealUid) {
    // The second statm field counts resident pages: 300 pages of 4096 bytes give 1228800. A lone
    // field is refused, and so is the largest 64-bit page count, because multiplying it by the
    // page size overflows.
    EXPECT_EQ(parser::parseResidentBytes("540 300 100 10 0 200 0\n", 4096), 300u * 4096u);
    EXPECT_FALSE(parser::parseResidentBytes("540\n", 4096));
    EXPECT_FALSE(parser::parseResidentBytes("1 18446744073709551615 0\n", 4096));
    // Only the first Uid value, the real one, is kept; a 'Uid:' that does not begin a line, or is
    // not followed by a number, gives nothing.
    EXPECT_EQ(parser::parseRealUid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\n"), 1000u);
    EXPECT_EQ(parser::parseRealUid("Uid:\t0\t1000\t1000\t1000"), 0u);
    EXPECT_FALSE(parser::parseRealUid("Name:\tUid:\t5\nGid:\t1\n"));
    EXPECT_FALSE(parser::parseRealUid("Uid:\tx\t0\n"));
}

TEST(ProcessStatParserTest, CompletesACutNameFromTheCommandLine) {
    const std::string commandLine = "/usr/lib/firefox/firefox-developer-edition\0--new-tab\0"s;
    // A 15-character name that begins the command's base name is replaced by that whole base name,
    // without its folder or arguments.
    EXPECT_EQ(parser::displayName("firefox-develop", commandLine), "firefox-developer-edition");
    // Shorter than 15: never cut, kept even where the command line differs.
    EXPECT_EQ(parser::displayName("bash", "/bin/busybox\0sh\0"s), "bash");
    // 15 characters that do not begin the command's name: a process that renamed itself.
    EXPECT_EQ(parser::displayName("kworker-renamed", "/usr/bin/python3\0x\0"s), "kworker-renamed");
    // Exactly 15 and the whole command name: nothing to add.
    EXPECT_EQ(parser::displayName("abcdefghijklmno", "abcdefghijklmno\0"s), "abcdefghijklmno");
    // An empty command line leaves the name as it is.
    EXPECT_EQ(parser::displayName("abcdefghijklmno", ""), "abcdefghijklmno");
}

} // namespace
} // namespace velto
