#pragma once

#include "Alerts/AlertLevel.h"

#include <QString>

namespace velto {

/**
 * Where the level of each reading can be asked: normal, or at warning or critical since
 * some moment. The alert monitor keeps them; the status items, the tray's pictures and
 * the popovers' charts colour what they show by them.
 */
class ReadingLevels {
public:
    virtual ~ReadingLevels() = default;

    /// @p key's level as of its last evaluation; Normal for a key never seen.
    virtual AlertLevel level(const QString& key) const = 0;
    /// When @p key went beyond its warning threshold, on the recorder's clock; NaN while
    /// its level is normal.
    virtual double since(const QString& key) const = 0;
};

} // namespace velto
