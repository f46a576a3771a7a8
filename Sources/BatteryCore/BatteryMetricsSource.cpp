/*
 * Takes one battery reading per tick for SampledMetricsSource. It tries UPower when asked and
 * falls back to the kernel's power supply files. Each call to sample() publishes exactly one
 * snapshot.
 */
#include "BatteryCore/BatteryMetricsSource.h"

#include "BatteryCore/PowerSupplyRules.h"
#include "BatteryCore/UPowerReader.h"

namespace velto {

BatteryMetricsSource::BatteryMetricsSource(std::string_view rootFolder, Service service)
    : SampledMetricsSource(FirstReading::AtStart), m_sysfs(rootFolder), m_service(service) {}

BatteryMetricsSource::~BatteryMetricsSource() = default;

void BatteryMetricsSource::sample() {
    if (m_service == Service::UPower) {
        // Created on the first sample and reused after.
        if (!m_upower) {
            m_upower = std::make_unique<UPowerReader>(QDBusConnection::systemBus());
        }
        // When UPower gives nothing, control falls through to the files below rather than skipping
        // the tick.
        if (std::optional<BatterySnapshot> snapshot = m_upower->read()) {
            publish(std::move(*snapshot));
            return;
        }
    }
    BatterySnapshot snapshot;
    snapshot.origin = BatteryOrigin::Sysfs;
    snapshot.batteries = m_sysfs.read();
    snapshot.combined = PowerSupplyRules::combine(snapshot.batteries);
    publish(std::move(snapshot));
}

void BatteryMetricsSource::runEnded() {
    // Closes the kernel files when a run ends.
    m_sysfs.release();
}

} // namespace velto
