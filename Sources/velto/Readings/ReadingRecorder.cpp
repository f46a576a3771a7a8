/*
 * Records each followed widget's readings when it announces a change: follow() subscribes once per
 * id, and each notice passes the readings to the history at the clock's time, copies them into a
 * per-id map and caches that entry as the latest. readings() and headline() answer from that cache
 * or map, so they are null until the widget's first recorded notice.
 */
#include "Readings/ReadingRecorder.h"

#include "Plugins/WidgetReadings.h"

#include <VeltoPluginKit/Observable.h>
#include <chrono>

namespace velto {

double ReadingRecorder::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReadingRecorder::ReadingRecorder(Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {}

ReadingRecorder::~ReadingRecorder() = default;

bool ReadingRecorder::follow(const std::shared_ptr<VeltoWidget>& widget) {
    if (!widget)
        return false;
    const QString id = widget->id();
    // A second call for the same id subscribes nothing more and still reports success.
    if (m_followed.contains(id))
        return true;
    Observable* notice = WidgetReadings::changesOf(*widget);
    if (!notice)
        return false;
    m_followed.insert(id);
    const std::weak_ptr<VeltoWidget> weak = widget;
    // Only a weak pointer is captured, so a destroyed widget just stops recording.
    notice->onChange(this, [this, id, weak] {
        if (const auto alive = weak.lock())
            record(id, *alive);
    });
    return true;
}

bool ReadingRecorder::isFollowing(const QString& widgetID) const {
    return m_followed.contains(widgetID);
}

const Reading* ReadingRecorder::headline(const QString& widgetID) const {
    const ReadingList* list = readings(widgetID);
    return list == nullptr || list->empty() ? nullptr : &list->front();
}

const ReadingList* ReadingRecorder::readings(const QString& widgetID) const {
    // Asked by whoever heard recorded(): the id it was told is the one just recorded.
    if (m_lastReadings != nullptr && widgetID.constData() == m_lastID.constData() &&
        widgetID.size() == m_lastID.size())
        return m_lastReadings;
    const auto found = m_readings.find(widgetID);
    return found == m_readings.end() ? nullptr : &found->second;
}

void ReadingRecorder::record(const QString& widgetID, VeltoWidget& widget) {
    const ReadingList* readings = WidgetReadings::of(widget);
    if (!readings)
        return;
    m_history.record(*readings, m_clock(), widgetID);
    // Assigned in place, so that a tick like the last reuses the list's storage.
    ReadingList& kept = m_readings[widgetID];
    kept = *readings;
    m_lastID = widgetID;
    m_lastReadings = &kept;
    Q_EMIT recorded(widgetID);
}

} // namespace velto
