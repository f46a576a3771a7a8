#pragma once

#include "Readings/ReadingHistory.h"

#include <QObject>
#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace velto {

/**
 * The host's one history of readings. It follows every widget it is given that plays
 * GaugeReadings: on each of the widget's change notices it records the widget's readings
 * at the clock's time, whether or not anything shows them, and keeps the widget's
 * headline (its first reading) for whoever draws it. A widget without readings is not
 * followed. Readings reach it through the plug-in guard, so a widget whose readings()
 * throws is failed there and simply records nothing more. Main thread only.
 */
class ReadingRecorder final : public QObject {
    Q_OBJECT
public:
    /// Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    /// The steady clock, in seconds.
    static double steadySeconds();

    explicit ReadingRecorder(Clock clock = &ReadingRecorder::steadySeconds,
                             QObject* parent = nullptr);
    ~ReadingRecorder() override;

    /// Follows @p widget's readings from now on; false, following nothing, when it plays no
    /// GaugeReadings (or fails to tell its notice). A widget is followed once.
    bool follow(const std::shared_ptr<VeltoWidget>& widget);
    bool isFollowing(const QString& widgetID) const;

    /// @p widgetID's headline as last recorded; null before its first change notice, or
    /// when it handed no readings then.
    const Reading* headline(const QString& widgetID) const;
    /// @p widgetID's readings as last recorded, the headline first; null before its first
    /// change notice.
    const ReadingList* readings(const QString& widgetID) const;
    const ReadingHistory& history() const { return m_history; }
    double now() const { return m_clock(); }

Q_SIGNALS:
    /// After @p widgetID's readings were recorded.
    void recorded(const QString& widgetID);

private:
    void record(const QString& widgetID, VeltoWidget& widget);

    Clock m_clock;
    ReadingHistory m_history;
    std::set<QString> m_followed;
    std::map<QString, ReadingList> m_readings;
    /// The widget recorded last and its list, a node of m_readings (which never moves).
    QString m_lastID;
    const ReadingList* m_lastReadings = nullptr;
};

} // namespace velto
