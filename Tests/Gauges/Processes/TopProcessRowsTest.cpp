/*
 * Checks the formatting, ordering and action helpers behind the top-process list without reading
 * any process files. TopProcessRows turns fractional shares into percentage text, builds display
 * rows in the order of a list of process keys, keeps that order unless a new leader wins by a
 * margin, and decides whether any sample counts GPU engine time. ProcessActions decides which
 * actions a row offers and words the confirmation question and the outcome. Every row is built by
 * hand with the row helper, so each figure is known.
 */
#include "ProcessViews/TopProcessRows.h"

#include "ProcessViews/ProcessActions.h"

#include <csignal>
#include <gtest/gtest.h>

namespace velto {
namespace {

using Result = ProcessSignal::Result;

// Sets startTime to 100 plus the pid, so the keys {10, 110}, {11, 111} and {12, 112} used below
// match pids 10, 11 and 12; resident defaults to zero bytes.
ProcessShareRow row(pid_t pid, const char* name, uid_t uid, std::optional<double> share,
                    std::uint64_t resident = 0) {
    ProcessSample sample;
    sample.pid = pid;
    sample.startTime = 100u + static_cast<std::uint64_t>(pid);
    sample.name = name;
    sample.uid = uid;
    sample.residentBytes = resident;
    // A std::nullopt share stays absent, and the formatter shows an absent share as an em dash.
    return {sample, share};
}

// Which form is used follows the rounded value: 0.0949 is 9.49 and reads 9.5%, while 0.0995 is
// 9.95, rounds to ten and drops its decimal. Fractions above one clamp to 100% and negatives to
// 0.0%.
TEST(TopProcessRowsTest, SharesReadAsPercentagesWithADecimalOnlyBelowTen) {
    const struct {
        std::optional<double> fraction;
        const char* text;
    } cases[] = {{0.0, "0.0%"},   {0.004, "0.4%"}, {0.0949, "9.5%"},
                 {0.0995, "10%"}, {0.124, "12%"},  {1.0, "100%"},
                 {1.7, "100%"},   {-0.2, "0.0%"},  {std::nullopt, "\u2014"}};
    for (const auto& c : cases) {
        // The streamed fraction, or -1 for the absent case, shows which case failed.
        EXPECT_EQ(TopProcessRows::share(c.fraction), QString::fromUtf8(c.text))
            << c.fraction.value_or(-1);
    }
}

TEST(TopProcessRowsTest, RowsNameOtherUsersOnlyAndFollowTheOrderGiven) {
    // The current user is passed as 1000, so only Xorg (uid 0) and postgres (uid 117) should be
    // named; the resident sizes are 4096 bytes, 3 GiB and 1536 MiB.
    const std::vector<ProcessShareRow> rows{row(10, "bash", 1000, 0.02, 4096),
                                            row(11, "Xorg", 0, 0.31, 3ull << 30),
                                            row(12, "postgres", 117, std::nullopt, 1536 << 20)};
    // Counts lookups to show that the current user's uid is never looked up: two other users give
    // two calls.
    int lookups = 0;
    const auto name = [&](uid_t uid) {
        ++lookups;
        return QStringLiteral("user%1").arg(uid);
    };
    // pid 99 has no row, and pid 10 comes last although its share is not the smallest, so the
    // output follows this key list rather than the shares.
    const std::vector<ProcessKey> order{{11, 111}, {12, 112}, {99, 1}, {10, 110}};
    const auto cpu = TopProcessRows::rows(ProcessRanking::Cpu, rows, order, 1000, name);
    ASSERT_EQ(cpu.size(), 3u) << "a key without a row is left out";
    EXPECT_EQ(cpu[0].name, QStringLiteral("Xorg"));
    EXPECT_EQ(cpu[0].user, QStringLiteral("user0"));
    EXPECT_FALSE(cpu[0].ownProcess);
    EXPECT_EQ(cpu[0].value, QStringLiteral("31%"));
    // postgres has no share, so its CPU value is the em dash.
    EXPECT_EQ(cpu[1].value, QString::fromUtf8("\u2014"));
    EXPECT_EQ(cpu[2].name, QStringLiteral("bash"));
    EXPECT_TRUE(cpu[2].user.isEmpty()) << "the current user is not named";
    EXPECT_TRUE(cpu[2].ownProcess);
    EXPECT_EQ(cpu[2].value, QStringLiteral("2.0%"));
    EXPECT_EQ(lookups, 2);

    const auto memory = TopProcessRows::rows(ProcessRanking::Memory, rows, order, 1000, name);
    ASSERT_EQ(memory.size(), 3u);
    // Sizes are in units of 1024: 3 << 30 bytes is 3 GiB, 1536 << 20 is 1.5 GiB and 4096 bytes is
    // 4 KiB.
    EXPECT_EQ(memory[0].value, QStringLiteral("3 GiB"));
    EXPECT_EQ(memory[1].value, QStringLiteral("1.5 GiB"));
    EXPECT_EQ(memory[2].value, QStringLiteral("4 KiB"));
}

TEST(TopProcessRowsTest, TheOrderHoldsWhileFiguresBarelyChange) {
    std::vector<ProcessShareRow> rows{row(1, "a", 0, 0.30), row(2, "b", 0, 0.29),
                                      row(3, "c", 0, 0.01)};
    // An empty previous order makes this first call a plain ranking by share.
    auto order = TopProcessRows::order(ProcessRanking::Cpu, rows, {});
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].pid, 1);
    // b is at 0.31 against a's 0.30, one point ahead, which the ordering ignores; at 0.60 it leads
    // by far and takes first place.
    rows[1].share = 0.31; // passes a by less than the margin
    order = TopProcessRows::order(ProcessRanking::Cpu, rows, order);
    EXPECT_EQ(order[0].pid, 1);
    rows[1].share = 0.60;
    order = TopProcessRows::order(ProcessRanking::Cpu, rows, order);
    EXPECT_EQ(order[0].pid, 2);
}

// A sample counts only when its gpuClientsRead flag is set and an engine of one of its clients has
// either cycles together with total cycles, or busy time.
TEST(TopProcessRowsTest, GpuTimeIsReadableOnlyFromAClientWhoseEnginesCountIt) {
    ProcessSample sample;
    EXPECT_FALSE(TopProcessRows::gpuTimeReadable({sample}));
    DrmClient client;
    client.engines.push_back({});
    sample.gpuClients.push_back(client);
    EXPECT_FALSE(TopProcessRows::gpuTimeReadable({sample})) << "its descriptors were not read";
    sample.gpuClientsRead = true;
    EXPECT_FALSE(TopProcessRows::gpuTimeReadable({sample})) << "an engine counting nothing";
    sample.gpuClients[0].engines[0].hasCycles = true;
    EXPECT_FALSE(TopProcessRows::gpuTimeReadable({sample})) << "cycles without the clock's";
    sample.gpuClients[0].engines[0].hasTotalCycles = true;
    // A default sample in front shows that one readable sample anywhere in the list is enough.
    EXPECT_TRUE(TopProcessRows::gpuTimeReadable({ProcessSample{}, sample}));
    sample.gpuClients[0].engines[0] = {};
    sample.gpuClients[0].engines[0].hasBusyTime = true;
    EXPECT_TRUE(TopProcessRows::gpuTimeReadable({sample}));

    // The CPU share is 0.5 and the GPU share 0.071, so reading 7.1% proves the Gpu ranking formats
    // gpuShare.
    ProcessShareRow row{sample, 0.5};
    row.gpuShare = 0.071;
    // The sample keeps pid 0 and start time 0, so the key {0, 0} matches it.
    const auto rows = TopProcessRows::rows(ProcessRanking::Gpu, {row}, {{0, 0}}, 0, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, QStringLiteral("7.1%")) << "the GPU share, not the CPU one";
}

// With the sending time at 10.0, ForceQuit appears at 15.0 but not at 14.99. Another user's
// process gets no actions at all, and with no sending time only End is offered.
TEST(ProcessActionsTest, ForceQuitComesFiveSecondsAfterEndAndOnlyForOnesOwnProcesses) {
    using enum ProcessAction;
    EXPECT_TRUE(ProcessActions::offered(false, std::nullopt, 0).empty());
    EXPECT_TRUE(ProcessActions::offered(false, 10.0, 100.0).empty());
    EXPECT_EQ(ProcessActions::offered(true, std::nullopt, 100.0), std::vector{End});
    EXPECT_EQ(ProcessActions::offered(true, 10.0, 14.99), std::vector{End});
    EXPECT_EQ(ProcessActions::offered(true, 10.0, 15.0), (std::vector{End, ForceQuit}));
    EXPECT_EQ(ProcessActions::offered(true, 10.0, 9.0), std::vector{End})
        << "a clock behind the sending time is not past the delay";

    EXPECT_EQ(ProcessActions::signalOf(End), SIGTERM);
    EXPECT_EQ(ProcessActions::signalOf(ForceQuit), SIGKILL);
    // The name goes inside curly quotes with the pid after it, and the parentheses inside the name
    // pass through unchanged.
    EXPECT_EQ(ProcessActions::question(End, QStringLiteral("sleep (x)"), 42),
              QString::fromUtf8("End \u201Csleep (x)\u201D (process 42)?"));
    EXPECT_EQ(ProcessActions::question(ForceQuit, QStringLiteral("vim"), 7),
              QString::fromUtf8("Force \u201Cvim\u201D (process 7) to quit?"));
}

// Sent and Gone are matched word for word; Replaced, NotPermitted and Failed are checked only for
// a key phrase.
TEST(ProcessActionsTest, OutcomesSayWhatHappened) {
    using enum ProcessAction;
    const QString name = QStringLiteral("vim");
    EXPECT_EQ(ProcessActions::outcome(End, Result::Sent, name),
              QString::fromUtf8("\u201Cvim\u201D was asked to quit."));
    EXPECT_EQ(ProcessActions::outcome(ForceQuit, Result::Sent, name),
              QString::fromUtf8("\u201Cvim\u201D was forced to quit."));
    EXPECT_EQ(ProcessActions::outcome(ForceQuit, Result::Gone, name),
              QString::fromUtf8("\u201Cvim\u201D had already ended."));
    EXPECT_TRUE(ProcessActions::outcome(End, Result::Replaced, name).contains("left alone"));
    EXPECT_TRUE(ProcessActions::outcome(End, Result::NotPermitted, name).contains("may not"));
    EXPECT_TRUE(ProcessActions::outcome(End, Result::Failed, name).contains("could not"));
}

} // namespace
} // namespace velto
