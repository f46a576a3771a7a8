/*
 * Checks the pure timing rules for remote probes, then RemoteSpaceProbe itself with a statFs that
 * answers at once. due decides when a mount may be asked again, and verdict says what a probe's
 * state reads as at a given time. poll asks in the background and returns whatever figures it has.
 */
#include "DiskCore/RemoteSpaceProbe.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace velto {
namespace {

using namespace RemoteProbeRules;
using namespace std::chrono_literals;

TEST(RemoteProbeRulesTest, AMountIsAskedOnceAtATimeAndLateAskingsReadAsNotResponding) {
    const Clock::time_point t0{};
    const Clock::duration refresh = 10s;
    const Clock::duration deadline = 3s;

    Probe fresh;
    // A probe that was never asked is due at once and reads as waiting.
    EXPECT_TRUE(due(fresh, t0, refresh)) << "never asked";
    EXPECT_EQ(verdict(fresh, t0, deadline), Verdict::Waiting);

    Probe asking{.askedAt = t0};
    // An askedAt with no later answer is an asking in flight: it is never due, however long it
    // hangs.
    EXPECT_FALSE(due(asking, t0 + 1h, refresh)) << "never a second asking while one hangs";
    // The deadline is inclusive: exactly 3 s after asking is still waiting, and 1 ms more is not
    // responding.
    EXPECT_EQ(verdict(asking, t0 + 3s, deadline), Verdict::Waiting) << "at the deadline";
    EXPECT_EQ(verdict(asking, t0 + 3s + 1ms, deadline), Verdict::NotResponding);

    const FileSystemBlocks figures{4096, 100, 50, 40};
    Probe answered{.answeredAt = t0 + 1s, .figures = figures};
    EXPECT_EQ(verdict(answered, t0 + 2s, deadline), Verdict::Measured);
    // A probe is due once the refresh has passed since its answer: answered at 1 s, it is not due
    // at 10 s but due at 11 s.
    EXPECT_FALSE(due(answered, t0 + 10s, refresh));
    EXPECT_TRUE(due(answered, t0 + 11s, refresh));

    // Asked again: the last figures stand until the new asking is late.
    Probe again{.askedAt = t0 + 11s, .answeredAt = t0 + 1s, .figures = figures};
    // Asked again at 11 s: at 12 s the old figures still count, but at 15 s, 4 s after asking, the
    // deadline has passed.
    EXPECT_EQ(verdict(again, t0 + 12s, deadline), Verdict::Measured);
    EXPECT_EQ(verdict(again, t0 + 15s, deadline), Verdict::NotResponding);

    // An answer that carries no figures reads as failed.
    Probe failed{.answeredAt = t0 + 1s};
    EXPECT_EQ(verdict(failed, t0 + 2s, deadline), Verdict::Failed);
}

TEST(RemoteSpaceProbeTest, ForgetsMountsThatAreGoneAndAsksThoseThatCome) {
    std::atomic<int> askings = 0;
    RemoteSpaceProbe probe(
        [&](const std::string&) -> std::optional<FileSystemBlocks> {
            ++askings;
            return FileSystemBlocks{4096, 100, 50, 50};
        },
        {.refresh = 1h, .deadline = 1h});
    const Mount nas{.mountPoint = "/mnt/nas", .fsType = "nfs4", .kind = MountKind::Network};
    Clock::time_point now = Clock::now();
    // The first poll only starts the asking. The time stays fixed and the refresh is an hour, so
    // only a remount can bring a second asking.
    EXPECT_TRUE(probe.poll({nas}, now).figures.empty()) << "asked, not yet answered";
    RemoteSpaceProbe::Outcome outcome;
    for (int attempt = 0; attempt < 500 && outcome.figures.empty(); ++attempt) {
        std::this_thread::sleep_for(10ms);
        outcome = probe.poll({nas}, now);
    }
    ASSERT_EQ(outcome.figures.size(), 1u);
    EXPECT_EQ(outcome.figures[0].first, "/mnt/nas");
    EXPECT_EQ(askings, 1) << "answered within the refresh: not asked again";

    // Unmounted and mounted again: asked afresh, not answered from the old figures.
    EXPECT_TRUE(probe.poll({}, now).figures.empty());
    EXPECT_TRUE(probe.poll({nas}, now).figures.empty());
    // Waits up to five seconds for the second asking to happen.
    for (int attempt = 0; attempt < 500 && askings < 2; ++attempt) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(askings, 2);
}

} // namespace
} // namespace velto
