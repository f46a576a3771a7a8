#pragma once

#include "CPUCore/CPUReading.h"
#include "CPUCore/CPUSnapshot.h"
#include "GaugeKit/ProcText.h"
#include "GaugeKit/SampledMetricsSource.h"

#include <string>

namespace velto {

/// Samples the processors' tick counters on a main-loop timer and publishes the busy
/// fractions of the last interval as latest(). Shared by the CPU widget and its views.
///
/// The first successful reading of a run is only a baseline, so latest() changes from
/// the second one on; stop() and a restart forget the baseline but keep latest().
class CPUMetricsSource : public SampledMetricsSource<CPUSnapshot> {
    Q_OBJECT
public:
    /// Returns the text of one /proc/stat reading, or nothing when it cannot be read.
    using TextReader = ProcText::Reader;

    /// Reads @p statPath, /proc/stat unless a test gives another file.
    explicit CPUMetricsSource(std::string statPath = "/proc/stat");
    /// Takes each reading's text from @p reader.
    explicit CPUMetricsSource(TextReader reader);
    ~CPUMetricsSource() override;

    bool hasBaseline() const { return m_hasBaseline; }

private:
    void sample() override;
    void runEnded() override;

    ProcText m_text;
    // Two readings whose storage is swapped rather than reallocated on every tick.
    CPUReading m_previous;
    CPUReading m_current;
    bool m_hasBaseline = false;
};

} // namespace velto
