#pragma once

#include "BatteryCore/BatterySnapshot.h"
#include "BatteryCore/PowerSupplyRules.h"

#include <string>
#include <string_view>
#include <vector>

namespace velto {

/**
 * Reads the computer's batteries from the kernel's power supply class under a root
 * folder (sys/class/power_supply/<name>/): a supply of type "Battery" whose scope is not
 * "Device".
 *
 * The folder is walked on the first read, every few reads after it and at once after a
 * supply went away; between walks each battery's files stay open and are read again from
 * their start, which makes the driver answer afresh. Type, scope and model are read only
 * on a walk.
 */
class PowerSupplyReader {
public:
    /// Reads under @p rootFolder, walking the folder again every @p rescanEvery reads.
    explicit PowerSupplyReader(std::string_view rootFolder, unsigned rescanEvery = 300);
    ~PowerSupplyReader();
    PowerSupplyReader(const PowerSupplyReader&) = delete;
    PowerSupplyReader& operator=(const PowerSupplyReader&) = delete;

    /// The batteries present now, in the order of their names ("BAT0", "BAT1").
    std::vector<Battery> read();

    /// Whether the computer under @p rootFolder has a battery of its own, fitted or not:
    /// a laptop whose only battery is out still is one.
    static bool hasBattery(std::string_view rootFolder);

    /// Closes every kept file; the next read walks the folder afresh.
    void release();
    /// How many files are kept open (for tests).
    std::size_t openFiles() const;

private:
    struct Supply;

    void rescan();

    std::string m_folder;
    unsigned m_rescanEvery;
    unsigned m_readsSinceScan = 0;
    bool m_scanned = false;
    std::vector<Supply> m_supplies;
};

} // namespace velto
