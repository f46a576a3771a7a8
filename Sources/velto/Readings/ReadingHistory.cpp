#include "Readings/ReadingHistory.h"

namespace velto {

void ReadingHistory::record(const ReadingList& readings, double time, QStringView owner) {
    for (const Reading& reading : readings) {
        if (owner.isEmpty() || isOwnedBy(reading.key, owner)) {
            m_rings[reading.key].append({time, reading.value});
        }
    }
    // One sweep a minute keeps the cost of forgetting out of every tick.
    if (time - m_lastSweep >= 60.0) {
        m_lastSweep = time;
        forgetStale(time);
    }
}

const HistoryRing* ReadingHistory::ring(const QString& key) const {
    const auto found = m_rings.find(key);
    return found == m_rings.end() ? nullptr : &found->second;
}

bool ReadingHistory::isOwnedBy(QStringView key, QStringView owner) {
    return key.startsWith(owner) &&
           (key.size() == owner.size() || key[owner.size()] == QLatin1Char('.'));
}

void ReadingHistory::forgetStale(double time) {
    for (auto it = m_rings.begin(); it != m_rings.end();) {
        if (time - it->second.newest().time > kForgetAfter) {
            it = m_rings.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace velto
