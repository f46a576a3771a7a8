/*
 * Checks that the ticks of a timer a plug-in starts inside a guarded call are counted in that
 * plug-in's bundle account. Each of the two guards gets its own ledger account, and each widget is
 * wrapped with one of them. Only the first is started, and a host timer runs beside it outside any
 * plug-in call. After both timers have ticked, the test compares the accounts with the plug-in's
 * own count.
 */
#include "Plugins/PluginGuard.h"

#include <QTest>
#include <QWidget>
#include <VeltoPluginKit/RepeatingTimer.h>
#include <VeltoPluginKit/TickLedger.h>
#include <gtest/gtest.h>
#include <memory>

namespace velto {
namespace {

/// A widget that starts a timer in start(), as every gauge does.
class TickingWidget final : public VeltoWidget {
public:
    QString id() const override { return QStringLiteral("ticking"); }
    QString displayName() const override { return QStringLiteral("Ticking"); }
    void start(double interval) override {
        // Each tick bumps ticks, the figure the test compares with the account; the handle is kept
        // so stop() can drop it.
        m_timer = RepeatingTimer::schedule(interval, &m_owner, [this] { ++ticks; });
    }
    void stop() override { m_timer.reset(); }
    std::unique_ptr<QWidget> menuBarView() override { return std::make_unique<QWidget>(); }
    std::unique_ptr<QWidget> detailView() override { return std::make_unique<QWidget>(); }

    int ticks = 0;

private:
    QObject m_owner;
    std::unique_ptr<RepeatingTimer> m_timer;
};

} // namespace

TEST(TickCharge, TimersAPluginStartsAreChargedToItsBundleAndNoOtherOnes) {
    auto guard = std::make_shared<PluginBundleGuard>();
    guard->bundleName = QStringLiteral("Ticking.bundle");
    // Accounts are looked up by bundle name, so the two guards' charges are kept apart.
    guard->tickAccount = TickLedger::account(guard->bundleName);
    auto otherGuard = std::make_shared<PluginBundleGuard>();
    otherGuard->bundleName = QStringLiteral("Quiet.bundle");
    otherGuard->tickAccount = TickLedger::account(otherGuard->bundleName);

    auto inner = std::make_shared<TickingWidget>();
    auto quiet = std::make_shared<TickingWidget>();
    const auto widget = GuardedWidget::wrap(inner, QStringLiteral("ticking"), guard);
    const auto other = GuardedWidget::wrap(quiet, QStringLiteral("quiet"), otherGuard);
    // Only this widget is started, through its wrapper, so its timer is scheduled during a plug-in
    // call.
    widget->start(0.005);
    // The host's own timer, started between calls into plug-ins, is charged to nobody.
    int hostTicks = 0;
    QObject owner;
    const auto host = RepeatingTimer::schedule(0.005, &owner, [&] { ++hostTicks; });
    // Waiting until both timers have ticked at least three times, within 5000 ms, makes sure the
    // host timer really ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inner->ticks >= 3 && hostTicks >= 3; }, 5000));
    widget->stop();
    // Equality, not at-least, shows every plug-in tick was charged and no host tick was.
    EXPECT_EQ(guard->tickAccount->ticks(), inner->ticks);
    EXPECT_EQ(otherGuard->tickAccount->ticks(), 0) << "never started, never charged";
    EXPECT_EQ(TickLedger::current(), nullptr) << "no account stays current after a call";
    (void)other;
}

} // namespace velto
