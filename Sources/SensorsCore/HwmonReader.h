#pragma once

#include "SensorsCore/SensorsSnapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace velto {

/**
 * Reads the temperatures and fans of every device of the hwmon class under a root
 * folder (sys/class/hwmon/hwmon*), the kernel's documented sysfs interface: "name",
 * tempN_input in millidegrees Celsius with tempN_label and tempN_crit, fanN_input in
 * RPM with fanN_label.
 *
 * The folder is walked on the first read and again every few reads, since devices come
 * and go with their modules, and at once after a device went away. Between walks each
 * input stays open and is read again from its start, which makes sysfs ask the driver
 * afresh; names, labels and critical values are read only on a walk.
 */
class HwmonReader {
public:
    /// Reads under @p rootFolder, walking the folder again every @p rescanEvery reads.
    explicit HwmonReader(std::string_view rootFolder, unsigned rescanEvery = 300);
    ~HwmonReader();
    HwmonReader(const HwmonReader&) = delete;
    HwmonReader& operator=(const HwmonReader&) = delete;

    /// The chips with the sensors that read well now, in the order of their folders
    /// (hwmon0, hwmon1, …, by number). A sensor whose read fails (EIO, ENODATA, a
    /// vanished file) or whose figure is absurd is left out of this read only; a chip
    /// left with no sensor is left out too.
    std::vector<SensorChip> read();
    /// Like read(), into @p chips, whose vectors and texts are reused where they fit.
    void read(std::vector<SensorChip>& chips);

    /// Whether a temperature under @p rootFolder reads well now: a machine without one has
    /// nothing for the sensors gauge to show.
    static bool hasTemperature(std::string_view rootFolder);

    /// Closes every kept input; the next read walks the folder afresh.
    void release();

    /// How many inputs are kept open (for tests).
    std::size_t openInputs() const;

private:
    struct Input;
    struct Device;

    void rescan();

    std::string m_hwmonFolder;
    unsigned m_rescanEvery;
    unsigned m_readsSinceScan = 0;
    bool m_scanned = false;
    std::vector<Device> m_devices;
};

} // namespace velto
