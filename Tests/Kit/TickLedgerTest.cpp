/*
 * Tests TickLedger, which keeps one named TickAccount per name and a current account that Scope
 * objects set and restore in nesting order. RepeatingTimer ticks are charged to whichever account
 * was current when the timer was scheduled. A tick's charge is measured in this thread's CPU time,
 * so sleeping costs nothing while spinning does.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <VeltoPluginKit/RepeatingTimer.h>
#include <VeltoPluginKit/TickLedger.h>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using velto::RepeatingTimer;
using velto::TickAccount;
namespace TickLedger = velto::TickLedger;

namespace {

/// Runs the event loop until @p done or five seconds have passed.
template <typename Done> void runUntil(Done done) {
    // The deadline makes a condition that is never met fail the test instead of hanging it.
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

/// Keeps this thread busy for @p ms of its own CPU time.
void spinFor(std::int64_t ms) {
    // The end point is in this thread's CPU nanoseconds, so time spent descheduled does not end
    // the spin early.
    const std::int64_t end = TickLedger::threadCPUNanoseconds() + ms * 1'000'000;
    // volatile forces every increment to be performed, so the loop really burns CPU.
    volatile std::uint64_t sink = 0;
    while (TickLedger::threadCPUNanoseconds() < end)
        sink = sink + 1;
}

} // namespace

TEST(TickLedger, AccountsAreMadeOnceByNameAndScopesNest) {
    const auto first = TickLedger::account(QStringLiteral("ledger-test.First"));
    // Asking again by the same name returns the same account object.
    EXPECT_EQ(TickLedger::account(QStringLiteral("ledger-test.First")), first);
    const auto second = TickLedger::account(QStringLiteral("ledger-test.Second"));
    EXPECT_NE(first, second);
    EXPECT_EQ(TickLedger::current(), nullptr);
    {
        const TickLedger::Scope outer(first);
        {
            const TickLedger::Scope inner(second);
            EXPECT_EQ(TickLedger::current(), second);
            // A Scope with null clears the current account until it ends, even inside another
            // scope.
            const TickLedger::Scope none(nullptr);
            EXPECT_EQ(TickLedger::current(), nullptr);
        }
        // Ending the inner scopes restores the outer account.
        EXPECT_EQ(TickLedger::current(), first);
    }
    EXPECT_EQ(TickLedger::current(), nullptr);
    const auto all = TickLedger::accounts();
    // accounts() lists each account once, however often it was asked for by name.
    EXPECT_EQ(std::count(all.begin(), all.end(), first), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), second), 1);

    TickAccount clock(QStringLiteral("stepped"));
    // The ticks total 2 because a negative charge still counts as a tick but adds no time. Only
    // the 7 ns is summed.
    clock.charge(-5);
    clock.charge(7);
    EXPECT_EQ(clock.ticks(), 2);
    EXPECT_EQ(clock.nanoseconds(), 7) << "a clock stepping back never lowers the total";
}

TEST(TickLedger, TicksChargeTheAccountCurrentWhenTheTimerWasScheduled) {
    QObject owner;
    const auto plugin = TickLedger::account(QStringLiteral("ledger-test.Plugin"));
    std::unique_ptr<RepeatingTimer> own;
    std::unique_ptr<RepeatingTimer> started;
    std::unique_ptr<RepeatingTimer> host;
    int ownTicks = 0, startedTicks = 0, hostTicks = 0;
    std::shared_ptr<TickAccount> seenInTick;
    {
        // The timer scheduled while this scope is alive is charged to the plug-in account.
        const TickLedger::Scope entering(plugin);
        // Runs its tick under the plug-in account, records what is current there, and schedules a
        // second timer from inside the first tick. That second timer is then charged to the
        // plug-in too.
        own = RepeatingTimer::schedule(0.005, &owner, [&] {
            ++ownTicks;
            seenInTick = TickLedger::current();
            // A timer a tick starts belongs to the same plug-in.
            if (!started)
                started = RepeatingTimer::schedule(0.005, &owner, [&] { ++startedTicks; });
        });
    }
    // Scheduled outside any plug-in: the host's own, charged to nobody.
    host = RepeatingTimer::schedule(0.005, &owner, [&] {
        // The host timer has no account current at scheduling, and each of its ticks burns 2 ms of
        // CPU.
        ++hostTicks;
        spinFor(2);
    });
    runUntil([&] { return ownTicks >= 3 && startedTicks >= 3 && hostTicks >= 3; });
    // Stops further ticks before the totals are compared.
    own->invalidate();
    started->invalidate();
    host->invalidate();
    EXPECT_EQ(seenInTick, plugin);
    EXPECT_EQ(TickLedger::current(), nullptr) << "the tick's scope ends with it";
    // Only the plug-in's two timers are counted; no host tick reaches this account.
    EXPECT_EQ(plugin->ticks(), ownTicks + startedTicks);
    // The host's timer spun 2 ms a tick; none of it may land on the plug-in.
    EXPECT_LT(plugin->nanoseconds(), 2'000'000 * hostTicks);
}

TEST(TickLedger, ATickIsMeasuredInCPUTimeNotWallTime) {
    QObject owner;
    const auto busy = TickLedger::account(QStringLiteral("ledger-test.Busy"));
    const auto sleepy = TickLedger::account(QStringLiteral("ledger-test.Sleepy"));
    std::unique_ptr<RepeatingTimer> busyTimer, sleepyTimer;
    {
        const TickLedger::Scope entering(busy);
        // The timer spins 30 ms of CPU once, then invalidates itself so the account sees exactly
        // one tick.
        busyTimer = RepeatingTimer::schedule(0.001, &owner, [&] {
            spinFor(30);
            busyTimer->invalidate();
        });
    }
    {
        const TickLedger::Scope entering(sleepy);
        sleepyTimer = RepeatingTimer::schedule(0.001, &owner, [&] {
            // The timer sleeps 60 ms of wall time, twice the busy spin, but uses almost no CPU.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sleepyTimer->invalidate();
        });
    }
    runUntil([&] { return busy->ticks() >= 1 && sleepy->ticks() >= 1; });
    ASSERT_EQ(busy->ticks(), 1);
    ASSERT_EQ(sleepy->ticks(), 1);
    // The 30 ms spin is charged in full.
    EXPECT_GE(busy->nanoseconds(), 30'000'000);
    // Although its tick took longer in wall time than the busy one, the sleeping account stays
    // under 30 ms.
    EXPECT_LT(sleepy->nanoseconds(), 30'000'000) << "sleeping costs no CPU";
}
