/*
 * Drives periodic sampling: start() ends any earlier run, then schedules a RepeatingTimer whose
 * ticks call sample(), takes one sample straight away when asked to, and calls runStarted().
 * stop() and each restart both pass through endRun(), which drops the timer and calls runEnded().
 */
#include <VeltoPluginKit/RepeatingTimer.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <cmath>

namespace velto {

SampledSource::SampledSource(FirstReading first) : m_first(first) {}

// The timer goes with the source: a tick can never reach a destroyed source.
SampledSource::~SampledSource() = default;

double SampledSource::period(double interval) {
    // A NaN, infinite, zero or negative interval falls back to one second: period(-2) gives 1.0.
    return std::isfinite(interval) && interval > 0.0 ? interval : 1.0;
}

void SampledSource::start(double interval) {
    endRun();
    m_timer = RepeatingTimer::schedule(period(interval), this, [this] { tick(); });
    if (m_first == FirstReading::AtStart) {
        sample();
    }
    runStarted();
}

std::optional<double> SampledSource::interval() const {
    if (!m_timer) {
        return std::nullopt;
    }
    return m_timer->interval();
}

void SampledSource::stop() {
    endRun();
    stopped();
}

void SampledSource::tick() {
    if (m_timer) {
        sample();
    }
}

void SampledSource::endRun() {
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    runEnded();
}

} // namespace velto
