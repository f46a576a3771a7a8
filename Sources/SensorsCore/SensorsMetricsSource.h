#pragma once

#include "SensorsCore/HwmonReader.h"
#include "SensorsCore/SensorsSnapshot.h"

#include <GaugeKit/RootFolder.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <string_view>

namespace velto {

/// Reads the hwmon temperatures and fans on a main-loop timer and publishes them as
/// latest(), with the headline chosen. Shared by the sensors widget and its views.
///
/// start() takes a reading at once. Every tick publishes, also when no sensor could be
/// read: a computer without sensors shows that, not a wait. stop() keeps latest() and closes the
/// sensor files.
class SensorsMetricsSource : public SampledMetricsSource<SensorsSnapshot> {
    Q_OBJECT
public:
    explicit SensorsMetricsSource(std::string_view rootFolder = kSystemRootFolder);
    ~SensorsMetricsSource() override;

private:
    void sample() override;
    /// A run that ends closes the inputs it kept open; the next run walks the folder
    /// again, so a restart also finds devices that came meanwhile.
    void runEnded() override;

    HwmonReader m_reader;
    // The snapshot published two ticks ago, refilled for the next one.
    SensorsSnapshot m_next;
};

} // namespace velto
