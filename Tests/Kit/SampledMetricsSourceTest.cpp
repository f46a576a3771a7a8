/*
 * Drives SampledMetricsSource through RecordingSource, which logs each hook it is asked to run as
 * one letter and publishes a running count. The tests check how an interval is clamped, the hook
 * order on start, tick, restart and stop, the interval reported while running, and that a real
 * timer stops publishing once stopped.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace velto {
namespace {

// Records what the base asks of a gauge, in order, and publishes a count per reading.
class RecordingSource : public SampledMetricsSource<int> {
public:
    explicit RecordingSource(FirstReading first) : SampledMetricsSource(first) {}
    // 's' is sample, 'e' is runEnded, 'b' is runStarted and 'x' is stopped.
    std::string calls;

private:
    void sample() override {
        calls += 's';
        // Each reading is the previous one plus one, so latest() counts the samples taken.
        publish(latest().value_or(0) + 1);
    }
    void runEnded() override { calls += 'e'; }
    void runStarted() override { calls += 'b'; }
    void stopped() override { calls += 'x'; }
};

TEST(SampledMetricsSourceTest, TakesAnIntervalThatIsNotAPositiveNumberAsOneSecond) {
    // Positive finite intervals pass through unchanged; zero, negative, NaN and infinity all
    // become 1.0.
    EXPECT_EQ(SampledSource::period(2.5), 2.5);
    EXPECT_EQ(SampledSource::period(0.0), 1.0);
    EXPECT_EQ(SampledSource::period(-3.0), 1.0);
    EXPECT_EQ(SampledSource::period(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(SampledSource::period(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(SampledMetricsSourceTest, RunsTheGaugesStepsInOrderAndKeepsLatestWhenStopped) {
    RecordingSource later(SampledSource::FirstReading::OneIntervalLater);
    later.tick(); // stopped: nothing is read
    later.start(3600);
    EXPECT_TRUE(later.isRunning());
    EXPECT_FALSE(later.latest().has_value());
    later.tick();
    later.start(3600); // a restart ends the run but gives nothing back
    later.stop();
    later.tick();
    EXPECT_FALSE(later.isRunning());
    // start gives "eb" (a run end comes first even with no earlier run), tick gives "s", the
    // restart gives "eb", and stop gives "ex". The ticks before start and after stop add nothing.
    // latest() keeps the one reading.
    EXPECT_EQ(later.calls, "ebsebex");
    EXPECT_EQ(later.latest(), 1);

    RecordingSource atStart(SampledSource::FirstReading::AtStart);
    atStart.start(3600);
    // With AtStart, the first sample is taken between runEnded and runStarted.
    EXPECT_EQ(atStart.calls, "esb");
    EXPECT_EQ(atStart.latest(), 1);
}

// Views that sample on their own follow the period the source runs at.
TEST(SampledMetricsSourceTest, TellsThePeriodItRunsAtWhileRunning) {
    RecordingSource source(SampledSource::FirstReading::OneIntervalLater);
    EXPECT_EQ(source.interval(), std::nullopt);
    // A negative interval runs at the clamped one second, and interval() reports the clamped
    // value.
    source.start(-1);
    EXPECT_EQ(source.interval(), 1.0);
    source.start(2.5);
    EXPECT_EQ(source.interval(), 2.5);
    source.stop();
    EXPECT_EQ(source.interval(), std::nullopt);
}

TEST(SampledMetricsSourceTest, TheTimerTakesReadingsUntilTheSourceStops) {
    RecordingSource source(SampledSource::FirstReading::OneIntervalLater);
    source.start(0.01);
    QElapsedTimer waited;
    waited.start();
    // The timer must deliver two readings on its own within five seconds; the event loop is pumped
    // so it can fire.
    while (source.latest().value_or(0) < 2 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_GE(source.latest().value_or(0), 2);
    source.stop();
    const int stoppedAt = *source.latest();
    waited.restart();
    // Pumps events for 100 ms after stop; any tick still firing would raise latest().
    while (waited.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    EXPECT_EQ(*source.latest(), stoppedAt);
}

} // namespace
} // namespace velto
