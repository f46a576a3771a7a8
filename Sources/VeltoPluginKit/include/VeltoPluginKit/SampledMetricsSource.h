#pragma once

#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/VeltoPluginKitExport.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace velto {

class RepeatingTimer;

/// A source that takes readings on a repeating main-loop timer. It owns the timer and
/// the rule for the interval; a gauge says only how one reading is taken (sample()) and
/// what a run forgets when it ends. The built-in gauges' sources and a third-party
/// gauge's alike derive from SampledMetricsSource below.
class VELTOPLUGINKIT_EXPORT SampledSource : public Observable {
public:
    /// Whether start() takes a reading at once or leaves the first to the timer.
    enum class FirstReading { AtStart, OneIntervalLater };

    ~SampledSource() override;

    /// The timer's period for @p interval: an interval that is not a positive number
    /// would make the timer spin on the main loop, and is taken as 1 second.
    static double period(double interval);

    /// Starts, or restarts, sampling every @p interval seconds (see period()). A restart
    /// ends the run before, as stop() does, but keeps what only stop() gives back.
    void start(double interval);
    /// Stops sampling. What was published stays as it is.
    void stop();
    /// One reading: what the timer runs. Does nothing while the source is stopped.
    void tick();

    bool isRunning() const { return m_timer != nullptr; }
    /// The period of the running timer in seconds, which views that sample on their own
    /// follow; absent while stopped.
    std::optional<double> interval() const;

protected:
    explicit SampledSource(FirstReading first);

    /// Takes one reading and publishes what it gives; called only while running.
    virtual void sample() = 0;
    /// A run ended, by stop() or by a restart: forget what the next run must not use.
    virtual void runEnded() {}
    /// After a run started and its first reading, if any, was taken.
    virtual void runStarted() {}
    /// stop() only, after runEnded(): give back what a stopped gauge must not hold.
    virtual void stopped() {}

private:
    void endRun();

    FirstReading m_first;
    std::unique_ptr<RepeatingTimer> m_timer;
};

/// A sampled source that publishes @p Snapshot values as latest().
template <typename Snapshot> class SampledMetricsSource : public SampledSource {
public:
    const std::optional<Snapshot>& latest() const { return m_latest; }
    /// How many snapshots have been published; it grows right after latest() is stored,
    /// so whoever builds something from latest() can tell whether it is still current.
    std::uint64_t publications() const { return m_publications; }

protected:
    using SampledSource::SampledSource;

    /// Tells observers, then stores @p snapshot as latest().
    void publish(Snapshot snapshot) {
        notifyWillChange();
        m_latest = std::move(snapshot);
        ++m_publications;
    }

    /// Like publish(), but hands the snapshot it replaces back in @p snapshot (empty
    /// before the first), so that a source can fill it again for its next reading and
    /// keep the memory its vectors and texts hold instead of allocating them each tick.
    void publishAndRecycle(Snapshot& snapshot) {
        notifyWillChange();
        if (m_latest) {
            std::swap(*m_latest, snapshot);
        } else {
            m_latest = std::move(snapshot);
            snapshot = Snapshot{};
        }
        ++m_publications;
    }

private:
    std::optional<Snapshot> m_latest;
    std::uint64_t m_publications = 0;
};

} // namespace velto
