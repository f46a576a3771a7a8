/*
 * On each tick, refills a reused snapshot from the hwmon reader, picks its headline and publishes
 * it. The reader's open inputs are released when a run ends.
 */
#include "SensorsCore/SensorsMetricsSource.h"

#include "SensorsCore/HwmonRules.h"

namespace velto {

SensorsMetricsSource::SensorsMetricsSource(std::string_view rootFolder)
    : SampledMetricsSource(FirstReading::AtStart), m_reader(rootFolder) {}

SensorsMetricsSource::~SensorsMetricsSource() = default;

void SensorsMetricsSource::sample() {
    m_reader.read(m_next.chips);
    m_next.headline = HwmonRules::headline(m_next.chips);
    publishAndRecycle(m_next);
}

void SensorsMetricsSource::runEnded() {
    m_reader.release();
}

} // namespace velto
