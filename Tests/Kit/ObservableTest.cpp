#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <Support/AllocationCount.h>
#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/RepeatingTimer.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace velto {
namespace {

// An observable value, stored after its observers are told, as gauges store theirs.
class Value final : public Observable {
public:
    void set(int value) {
        notifyWillChange();
        m_value = value;
    }
    int value() const { return m_value; }

private:
    int m_value = 0;
};

// Counts the queued calls the application delivers: each is one wake-up of the loop.
class QueuedCallCounter final : public QObject {
public:
    QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

void nextTurn() {
    QCoreApplication::sendPostedEvents();
}

TEST(ObservableTest, ABurstOfChangesGivesOneCallAfterTheLastValueIsStored) {
    Value value;
    QObject context;
    std::vector<int> seen;
    value.onChange(&context, [&] { seen.push_back(value.value()); });
    value.set(1);
    value.set(2);
    value.set(3);
    EXPECT_TRUE(seen.empty()) << "calls wait for the next turn";
    nextTurn();
    EXPECT_EQ(seen, std::vector<int>{3});
    value.set(4);
    nextTurn();
    EXPECT_EQ(seen, (std::vector<int>{3, 4}));
}

TEST(ObservableTest, ChangesOfSeveralObservablesInOneTurnWakeTheLoopOnceInTheirOrder) {
    Value cpu, ram, network;
    QObject context;
    std::vector<std::string> order;
    cpu.onChange(&context, [&] { order.push_back("cpu"); });
    ram.onChange(&context, [&] { order.push_back("ram"); });
    ram.onChange(&context, [&] { order.push_back("ram detail"); });
    network.onChange(&context, [&] { order.push_back("network"); });
    nextTurn();
    QueuedCallCounter counter;
    network.set(1);
    cpu.set(1);
    ram.set(1);
    cpu.set(2);
    nextTurn();
    EXPECT_EQ(order, (std::vector<std::string>{"network", "cpu", "ram", "ram detail"}));
    EXPECT_EQ(counter.count, 1);
}

TEST(ObservableTest, AChangeMadeInACallIsCalledOnTheNextTurnNotThisOne) {
    Value value;
    QObject context;
    int calls = 0;
    value.onChange(&context, [&] {
        ++calls;
        if (calls < 3)
            value.set(calls); // a view that writes back, as a settings binding may
    });
    value.set(0);
    nextTurn();
    EXPECT_EQ(calls, 1);
    nextTurn();
    EXPECT_EQ(calls, 2);
    nextTurn();
    nextTurn();
    EXPECT_EQ(calls, 3) << "no call without a change";
}

TEST(ObservableTest, ChangesStoredInATimerTickAreHeardAsTheTickReturnsWithoutAQueuedCall) {
    Value gauge, echo;
    QObject owner, context;
    std::vector<int> seen;
    int echoes = 0;
    gauge.onChange(&context, [&] {
        seen.push_back(gauge.value());
        echo.set(gauge.value()); // a change made while the tick's calls are made
    });
    echo.onChange(&context, [&] { ++echoes; });
    nextTurn();
    QueuedCallCounter counter;
    bool ticked = false;
    const auto timer = RepeatingTimer::schedule(0.001, &owner, [&] {
        gauge.set(1);
        gauge.set(2);
        EXPECT_TRUE(seen.empty()) << "observers wait until the tick has stored everything";
        ticked = true;
    });
    const QDeadlineTimer deadline(5000);
    while (!ticked && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer->invalidate();
    ASSERT_TRUE(ticked);
    EXPECT_EQ(seen, std::vector<int>{2});
    nextTurn();
    EXPECT_EQ(echoes, 1);
    // The echo, changed while the tick's calls were made, waited for a turn
    // of its own; the tick's own calls needed none.
    EXPECT_EQ(counter.count, 1);
}

// Runs the loop until @p done or five seconds have passed.
template <typename Done> void runUntil(Done&& done) {
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(ObservableTest, ATickHeardByItsObserversAllocatesNothingOnceUnderWay) {
    Value gauge;
    QObject owner, first, second;
    int heard = 0;
    long allocationsDuringTick = -1;
    // Two observers whose callbacks hold more than a small std::function keeps in place.
    const std::string name(64, 'x');
    gauge.onChange(&first, [&heard, name] { heard += name.size() > 0; });
    gauge.onChange(&second, [&heard, &allocationsDuringTick, name] {
        heard += name.size() > 0;
        allocationsDuringTick = test::AllocationCount::stop();
    });
    int ticks = 0;
    const auto timer = RepeatingTimer::schedule(0.001, &owner, [&] {
        ++ticks;
        // From the tick's change to the last observer's call, from the third tick on.
        if (ticks == 3)
            test::AllocationCount::start();
        gauge.set(ticks);
    });
    runUntil([&] { return ticks >= 3 && !test::AllocationCount::isCounting(); });
    timer->invalidate();
    test::AllocationCount::stop();
    ASSERT_GE(ticks, 3);
    EXPECT_EQ(heard, 2 * ticks);
    EXPECT_EQ(allocationsDuringTick, 0);
}

TEST(ObservableTest, AnObserverMayEndItselfInItsOwnCall) {
    Value value;
    auto context = std::make_unique<QObject>();
    int calls = 0;
    // The callback destroys its context, which ends the subscription it runs in.
    const std::string held(64, 'y');
    value.onChange(context.get(), [&calls, &context, held] {
        calls += static_cast<int>(held.size());
        context.reset();
    });
    value.set(1);
    nextTurn();
    EXPECT_EQ(calls, 64);
    EXPECT_EQ(context, nullptr);
    value.set(2);
    nextTurn();
    EXPECT_EQ(calls, 64);
}

TEST(ObservableTest, ObserversGoneBeforeTheirTurnAreNotCalled) {
    Value value;
    auto early = std::make_unique<QObject>();
    auto later = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    int calls = 0;
    // The first callback of the turn ends another observer whose call is owed too.
    value.onChange(early.get(), [&] {
        ++calls;
        later.reset();
    });
    value.onChange(later.get(), [&] { ++calls; });
    value.onChange(gone.get(), [&] { ++calls; });
    value.set(1);
    gone.reset();
    nextTurn();
    EXPECT_EQ(calls, 1);

    // An observable that goes away with calls owed takes them with it.
    auto shortLived = std::make_unique<Value>();
    shortLived->onChange(early.get(), [&] { ++calls; });
    shortLived->set(1);
    shortLived.reset();
    nextTurn();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace velto
