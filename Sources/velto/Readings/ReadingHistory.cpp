/*
 * Records each owner's readings into per-key rings. record walks the owner's Route, reusing the
 * ring pointer kept for each position while the key there is unchanged, and otherwise looks it up
 * through ringFor. ringFor creates a ring on a key's first sight. Once a minute forgetStale drops
 * stale rings and clears every route, so no place keeps a pointer to an erased ring.
 */
#include "Readings/ReadingHistory.h"

namespace velto {

void ReadingHistory::record(const ReadingList& readings, double time, QStringView owner) {
    Route& route = routeOf(owner);
    // Fewer readings than last time trims the extra places.
    if (route.places.size() > readings.size())
        route.places.resize(readings.size());
    for (std::size_t at = 0; at < readings.size(); ++at) {
        const Reading& reading = readings[at];
        // A new position or a changed key is looked up again; an unchanged key reuses its ring
        // without hashing.
        if (at == route.places.size())
            route.places.push_back({reading.key, ringFor(reading.key, owner)});
        else if (route.places[at].key != reading.key)
            route.places[at] = {reading.key, ringFor(reading.key, owner)};
        if (HistoryRing* ring = route.places[at].ring)
            ring->append({time, reading.value});
    }
    // One sweep a minute keeps the cost of forgetting out of every tick.
    if (time - m_lastSweep >= 60.0) {
        m_lastSweep = time;
        forgetStale(time);
    }
}

ReadingHistory::Route& ReadingHistory::routeOf(QStringView owner) {
    for (Route& route : m_routes) {
        if (route.owner == owner)
            return route;
    }
    m_routes.push_back({owner.toString(), {}});
    return m_routes.back();
}

HistoryRing* ReadingHistory::ringFor(const QString& key, QStringView owner) {
    // An empty owner may write any key.
    if (!owner.isEmpty() && !isOwnedBy(key, owner))
        return nullptr;
    // operator[] creates an empty ring on first sight; record appends to it at once, so no kept
    // ring is empty.
    return &m_rings[key];
}

const HistoryRing* ReadingHistory::ring(const QString& key) const {
    const auto found = m_rings.find(key);
    return found == m_rings.end() ? nullptr : &found->second;
}

bool ReadingHistory::isOwnedBy(QStringView key, QStringView owner) {
    // For owner "cpu", "cpu" and "cpu.total" pass, while "cpus" fails.
    return key.startsWith(owner) &&
           (key.size() == owner.size() || key[owner.size()] == QLatin1Char('.'));
}

void ReadingHistory::forgetStale(double time) {
    bool forgot = false;
    for (auto it = m_rings.begin(); it != m_rings.end();) {
        // newest() is valid here because every ring in the map received a sample when it was
        // created.
        if (time - it->second.newest().time > kForgetAfter) {
            // erase returns the next iterator, so the loop advances only in the else branch.
            it = m_rings.erase(it);
            forgot = true;
        } else {
            ++it;
        }
    }
    // A route may point at a ring just forgotten: each finds its rings afresh.
    if (forgot) {
        ++m_generation;
        for (Route& route : m_routes)
            route.places.clear();
    }
}

} // namespace velto
