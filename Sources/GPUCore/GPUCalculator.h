#pragma once

#include "GPUCore/GPUSnapshot.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace velto::GPUCalculator {

/// The one key read from an accelerator's statistics: its busy time in percent.
inline QString utilizationKey() {
    return QStringLiteral("Device Utilization %");
}

/// The busy fraction of one accelerator from its statistics dictionary: the number
/// under utilizationKey() divided by 100 and clamped to [0, 1]. Absent for an empty
/// dictionary, a missing key, or a value that is not a number (text and booleans
/// included) or is NaN.
std::optional<double> utilization(const QVariantMap& performanceStatistics);

/// The gauge's reading: the highest busy fraction among @p accelerators, absent when
/// the list is empty.
std::optional<double> highest(const std::vector<GPUAccelerator>& accelerators);

} // namespace velto::GPUCalculator
