/*
 * Checks ReadingRecorder, which follows widgets that offer readings and, on each change notice,
 * stores their readings in a ReadingHistory at the time its clock gives. It then emits recorded
 * with the widget's id. The fixture's clock is a plain member that tests change by hand, and
 * turn() runs the main loop once so that pending notices are handled. The tests cover following,
 * widgets without readings, plug-ins failed through PluginBundleGuard, and readings under keys
 * that are not the widget's own.
 */
#include "Readings/ReadingRecorder.h"

#include "Plugins/PluginGuard.h"
#include "Plugins/WidgetReadings.h"
#include "ReadingGauges.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <vector>

namespace velto {
namespace {

using test::reading;
using test::readingGauge;

// A change notice calls back on the next turn of the main loop.
void turn() {
    // Each call handles only the events already waiting, so a test controls how many notices are
    // processed.
    QCoreApplication::processEvents();
}

class ReadingRecorderTest : public testing::Test {
protected:
    double time = 100.0;
    // The lambda reads time at each call, so setting time before a turn sets the time of the next
    // record.
    ReadingRecorder recorder{[this] { return time; }};
};

TEST_F(ReadingRecorderTest, RecordsEveryChangeNoticeAtTheClocksTimeWithNothingShown) {
    const auto cpu = readingGauge(
        "cpu", {reading("cpu.total", "CPU", 0.1), reading("cpu.core.0", "Core 1", 0.2)});
    ASSERT_TRUE(recorder.follow(cpu));
    EXPECT_TRUE(recorder.isFollowing(QStringLiteral("cpu")));
    // A widget that is followed but not yet recorded has no headline.
    EXPECT_EQ(recorder.headline(QStringLiteral("cpu")), nullptr) << "nothing recorded yet";
    std::vector<QString> announced;
    QObject::connect(&recorder, &ReadingRecorder::recorded,
                     [&](const QString& id) { announced.push_back(id); });

    cpu->set(0.25);
    turn();
    time = 101.0;
    cpu->set(0.5);
    // Both changes come before one turn, so they make a single record at 101 s. The second turn
    // after it records nothing more, which is why the ring holds two samples.
    cpu->set(0.9, 1); // one tick, one record
    turn();
    turn();

    const HistoryRing* total = recorder.history().ring(QStringLiteral("cpu.total"));
    ASSERT_NE(total, nullptr);
    ASSERT_EQ(total->size(), 2u);
    EXPECT_EQ((*total)[0].time, 100.0);
    EXPECT_EQ((*total)[0].value, 0.25);
    EXPECT_EQ((*total)[1].time, 101.0);
    EXPECT_EQ((*total)[1].value, 0.5);
    EXPECT_EQ(recorder.history().ring(QStringLiteral("cpu.core.0"))->newest().value, 0.9);
    ASSERT_NE(recorder.headline(QStringLiteral("cpu")), nullptr);
    EXPECT_EQ(recorder.headline(QStringLiteral("cpu"))->label, QStringLiteral("CPU"));
    // The headline is the widget's first reading, here cpu.total with its label and latest value.
    EXPECT_EQ(recorder.headline(QStringLiteral("cpu"))->value, 0.5);
    const ReadingList* all = recorder.readings(QStringLiteral("cpu"));
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1].key, QStringLiteral("cpu.core.0"));
    EXPECT_EQ((*all)[1].value, 0.9);
    EXPECT_EQ(recorder.readings(QStringLiteral("ram")), nullptr);
    // One announcement per record, not per change.
    EXPECT_EQ(announced, (std::vector<QString>{QStringLiteral("cpu"), QStringLiteral("cpu")}));

    // Following twice records once.
    EXPECT_TRUE(recorder.follow(cpu));
    cpu->set(0.6);
    turn();
    EXPECT_EQ(total->size(), 3u);
}

TEST_F(ReadingRecorderTest, AWidgetWithoutReadingsIsNotFollowed) {
    class Plain final : public VeltoWidget {
    public:
        QString id() const override { return QStringLiteral("plain"); }
        QString displayName() const override { return QStringLiteral("Plain"); }
        void start(double) override {}
        void stop() override {}
        std::unique_ptr<QWidget> menuBarView() override { return std::make_unique<QLabel>(); }
        std::unique_ptr<QWidget> detailView() override { return std::make_unique<QLabel>(); }
    };
    const auto plain = std::make_shared<Plain>();
    EXPECT_FALSE(recorder.follow(plain));
    // Both a widget without readings and a null pointer are refused.
    EXPECT_FALSE(recorder.follow(nullptr));
    EXPECT_FALSE(recorder.isFollowing(QStringLiteral("plain")));

    // Wrapped by the guard, as the loader hands it over, it is still a widget without readings.
    const auto guarded =
        GuardedWidget::wrap(plain, QStringLiteral("plain"), std::make_shared<PluginBundleGuard>());
    EXPECT_FALSE(guarded->hasReadings());
    EXPECT_FALSE(recorder.follow(guarded));
    EXPECT_EQ(recorder.history().keyCount(), 0u);
}

// A plug-in whose readings() throws is failed by the guard like any other call
// into it: reported once, stopped, and never asked again. velto goes on.
TEST_F(ReadingRecorderTest, AThrowingPlugInFailsOnlyItsOwnWidgetThroughTheGuard) {
    std::vector<PluginFailure> failures;
    auto guard = std::make_shared<PluginBundleGuard>();
    guard->bundleName = QStringLiteral("Faulty.bundle");
    // Failures are collected here so the test can count them and read their details.
    guard->onFailure = [&](const PluginFailure& failure) { failures.push_back(failure); };

    const auto faulty = readingGauge("faulty", {reading("faulty.load", "Load", 0.1)});
    const auto healthy = readingGauge("healthy", {reading("healthy.load", "Load", 0.1)});
    const auto wrappedFaulty = GuardedWidget::wrap(faulty, QStringLiteral("faulty"), guard);
    const auto wrappedHealthy = GuardedWidget::wrap(healthy, QStringLiteral("healthy"), guard);
    ASSERT_TRUE(wrappedFaulty->hasReadings());
    ASSERT_TRUE(recorder.follow(wrappedFaulty));
    ASSERT_TRUE(recorder.follow(wrappedHealthy));

    // The widget throws only when its readings are asked for, after the notice has already been
    // sent.
    faulty->throwing = true;
    faulty->set(0.7);
    healthy->set(0.3);
    turn();
    EXPECT_TRUE(wrappedFaulty->hasFailed());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].operation, PluginOperation::Readings);
    EXPECT_EQ(failures[0].widgetID, QStringLiteral("faulty"));
    EXPECT_EQ(PluginCall::failureEnding(failures[0]),
              QStringLiteral(": widget faulty failed while telling its readings"));
    // Nothing is stored for the failed widget, while the healthy one on the same guard is recorded
    // in the same turn.
    EXPECT_EQ(recorder.history().ring(QStringLiteral("faulty.load")), nullptr);
    EXPECT_EQ(recorder.history().ring(QStringLiteral("healthy.load"))->newest().value, 0.3);

    // Failed for good: later notices reach no plug-in code and record nothing.
    faulty->throwing = false;
    faulty->set(0.8);
    turn();
    // Once a widget has failed, its readings can no longer be reached.
    EXPECT_EQ(WidgetReadings::of(*wrappedFaulty), nullptr);
    EXPECT_EQ(recorder.history().ring(QStringLiteral("faulty.load")), nullptr);
    EXPECT_EQ(failures.size(), 1u);

    // A notice that throws when asked for (here, an int) fails the widget as it is followed.
    const auto noNotice = readingGauge("no-notice", {reading("no-notice.x", "X", 0)});
    noNotice->throwingNotice = true;
    const auto wrappedNoNotice = GuardedWidget::wrap(noNotice, QStringLiteral("no-notice"), guard);
    // Following fails at once, counted as the guard's second failure.
    EXPECT_FALSE(recorder.follow(wrappedNoNotice));
    EXPECT_TRUE(wrappedNoNotice->hasFailed());
    EXPECT_EQ(failures.size(), 2u);

    // Unguarded, velto's own widgets that throw simply record nothing.
    const auto own = readingGauge("own", {reading("own.x", "X", 0)});
    // Without a guard the exception doesn't escape turn(); the readings are simply dropped.
    ASSERT_TRUE(recorder.follow(own));
    own->throwing = true;
    own->set(1);
    turn();
    EXPECT_EQ(recorder.history().ring(QStringLiteral("own.x")), nullptr);
}

TEST_F(ReadingRecorderTest, AWidgetsReadingsAreKeptUnderItsOwnKeysOnly) {
    const auto evil = readingGauge(
        "evil", {reading("cpu.total", "CPU", 0.99), reading("evil.load", "Load", 0.5)});
    ASSERT_TRUE(recorder.follow(evil));
    evil->set(0.98);
    turn();
    // cpu.total is outside the "evil" prefix, so it is dropped while evil.load is kept.
    EXPECT_EQ(recorder.history().ring(QStringLiteral("cpu.total")), nullptr);
    EXPECT_NE(recorder.history().ring(QStringLiteral("evil.load")), nullptr);
}

} // namespace
} // namespace velto
