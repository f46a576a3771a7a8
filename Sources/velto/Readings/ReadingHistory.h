#pragma once

#include "Readings/HistoryRing.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <VeltoPluginKit/GaugeReadings.h>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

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
    /// ring. Times must not go backwards. With an @p owner (a widget id), only keys in its
    /// namespace ("cpu.total" for "cpu") are kept, so that no widget writes into the
    /// history of another.
    void record(const ReadingList& readings, double time, QStringView owner = {});
    /// The ring of @p key; null when that key has never been recorded or was forgotten.
    const HistoryRing* ring(const QString& key) const;
    /// True when @p key is @p owner's own: @p owner itself or dotted below it.
    static bool isOwnedBy(QStringView key, QStringView owner);
    std::size_t keyCount() const { return m_rings.size(); }
    /// Counts the times rings were forgotten. A ring pointer taken from ring() stays good
    /// for as long as this is unchanged: rings are never moved, only forgotten.
    std::uint64_t generation() const { return m_generation; }

private:
    /// Where one widget's readings went last time, place by place: a tick with the same keys
    /// in the same order as the last finds each ring without hashing its key again.
    struct Route {
        struct Place {
            QString key;
            /// Null for a key that is not the owner's to write.
            HistoryRing* ring = nullptr;
        };
        QString owner;
        std::vector<Place> places;
    };

    Route& routeOf(QStringView owner);
    HistoryRing* ringFor(const QString& key, QStringView owner);
    void forgetStale(double time);

    // Nodes of an unordered_map stay where they are as it grows: routes may point into it
    // until a ring is forgotten.
    std::unordered_map<QString, HistoryRing> m_rings;
    std::vector<Route> m_routes;
    double m_lastSweep = 0.0;
    std::uint64_t m_generation = 0;
};

} // namespace velto
