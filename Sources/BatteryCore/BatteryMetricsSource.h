#pragma once

#include "BatteryCore/BatterySnapshot.h"
#include "BatteryCore/PowerSupplyReader.h"

#include <GaugeKit/RootFolder.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <memory>
#include <string_view>

namespace velto {

class UPowerReader;

/// Reads the batteries on a main-loop timer and publishes them as latest(): from the
/// UPower service on the system bus where it runs, else from the kernel's power supply
/// class directly. Shared by the battery widget and its views.
///
/// start() takes a reading at once. Every tick publishes, also without a battery: one
/// taken out shows that, not the last figures it gave. stop() keeps latest() and closes
/// the kernel's files.
class BatteryMetricsSource : public SampledMetricsSource<BatterySnapshot> {
    Q_OBJECT
public:
    /// Whether to ask UPower first; without it only the files under the root are read.
    enum class Service { UPower, None };

    explicit BatteryMetricsSource(std::string_view rootFolder = kSystemRootFolder,
                                  Service service = Service::UPower);
    ~BatteryMetricsSource() override;

private:
    void sample() override;
    void runEnded() override;

    PowerSupplyReader m_sysfs;
    Service m_service;
    // Made on the first tick, not with the widget: loading the bundle touches no bus.
    std::unique_ptr<UPowerReader> m_upower;
};

} // namespace velto
