#include "SensorsCore/SensorsMetricsSource.h"

#include "SensorsCore/HwmonRules.h"

namespace velto {

SensorsMetricsSource::SensorsMetricsSource(std::string_view rootFolder)
    : SampledMetricsSource(FirstReading::AtStart), m_reader(rootFolder) {}

SensorsMetricsSource::~SensorsMetricsSource() = default;

void SensorsMetricsSource::sample() {
    SensorsSnapshot snapshot;
    snapshot.chips = m_reader.read();
    snapshot.headline = HwmonRules::headline(snapshot.chips);
    publish(std::move(snapshot));
}

void SensorsMetricsSource::runEnded() {
    m_reader.release();
}

} // namespace velto
