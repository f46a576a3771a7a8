#pragma once

#include "Readings/HistoryRing.h"

#include <QHashFunctions>
#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>
#include <cstddef>
#include <unordered_map>

namespace velto {

/**
 * The recent past of every reading the host has been given, one HistoryRing per reading
 * key. A key seen for the first time costs one ring; after that, recording allocates
 * nothing. A key that no reading has carried for kForgetAfter seconds (an interface that
 * went away, a container's virtual link) is forgotten, so that rings do not pile up.
 */
class ReadingHistory {
public:
    static constexpr double kForgetAfter = 600.0;

    /// Appends each of @p readings, at @p time seconds on the steady clock, to its key's
    /// ring. Times must not go backwards.
    void record(const ReadingList& readings, double time);
    /// The ring of @p key; null when that key has never been recorded or was forgotten.
    const HistoryRing* ring(const QString& key) const;
    std::size_t keyCount() const { return m_rings.size(); }

private:
    void forgetStale(double time);

    std::unordered_map<QString, HistoryRing> m_rings;
    double m_lastSweep = 0.0;
};

} // namespace velto
