#pragma once

#include "Readings/HistoryPlot.h"
#include "Readings/LevelLook.h"

#include <QString>
#include <QWidget>

namespace velto {

class ReadingLevels;
class ReadingRecorder;

/**
 * A widget's headline reading over the last ten minutes, as it sits at the top of the
 * widget's popover: the reading's name and current value, a line with the area below it
 * (broken where the reading was not available), and the minimum and maximum of the
 * window. The scale runs from 0 to the reading's own maximum (1 for a ratio), or else to
 * the window's largest value.
 *
 * It draws straight from the recorder's history when painted, and asks to be painted
 * after a recording only while it is visible: a chart in a closed popover costs nothing,
 * and is drawn fresh when the popover opens.
 *
 * While the headline is at warning or critical, its value shows in that level's colour
 * and the line below the chart says since when, in place of the window's minimum.
 */
class HistoryChart final : public QWidget {
    Q_OBJECT
public:
    /// @p recorder must outlive the chart.
    HistoryChart(const ReadingRecorder& recorder, QString widgetID, QWidget* parent = nullptr);

    /// Where the headline's level is asked from, and the levels' colours on the chart's
    /// background; @p levels must outlive the chart; null, the headline always looks normal.
    void setLevels(const ReadingLevels* levels, LevelLook::Colours colours);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// The area the line is drawn in, in the chart's coordinates.
    QRectF plotArea() const;
    /// The figures the last paint stated; empty before the first.
    const HistoryPlot::Texts& paintedTexts() const { return m_painted; }
    /// The since line the last paint showed; empty while the headline was normal.
    const QString& paintedSince() const { return m_paintedSince; }
    const QString& widgetID() const { return m_widgetID; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recorded(const QString& widgetID);
    QFont valueFont() const;
    QFont noteFont() const;

    const ReadingRecorder& m_recorder;
    QString m_widgetID;
    HistoryPlot::Texts m_painted;
    QString m_paintedSince;
    const ReadingLevels* m_levels = nullptr;
    LevelLook::Colours m_colours;
};

} // namespace velto
