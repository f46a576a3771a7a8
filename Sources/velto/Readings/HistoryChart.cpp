/*
 * Paints one widget's headline reading over the recorder's last HistoryPlot::kWindow seconds,
 * reading everything afresh at paint time. paintEvent asks the recorder for the headline and its
 * ring, summarises the window with HistoryWindow, turns the summary into figures with
 * HistoryPlot::texts, and asks the optional ReadingLevels for the headline's alert level and since
 * when. The widget is three stacked rows: a title row in the value font, the plot, and a note row
 * in the smaller note font. sizeHint and plotArea add up the same margins and font heights, so a
 * change to one must be matched in the other. The recorder's signal only schedules a repaint, and
 * only while the chart is visible; m_painted and m_paintedSince keep what the last paint stated.
 */
#include "Readings/HistoryChart.h"

#include "Readings/HistoryWindow.h"
#include "Readings/ReadingLevels.h"
#include "Readings/ReadingRecorder.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

namespace velto {

namespace {

// Pixel sizes of the layout, stacked as top margin, value row, gap, plot, gap, note row, bottom
// margin; kSideMargin pads both sides of every row.
constexpr int kSideMargin = 12;
constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 8;
constexpr int kRowGap = 6;
constexpr int kPlotHeight = 56;
constexpr int kPreferredWidth = 240;
constexpr int kMinimumWidth = 160;
constexpr double kLineWidth = 2.0;
// Alpha out of 255 for the area under the line; the line itself keeps the accent's full alpha.
constexpr int kFillAlpha = 56;

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

} // namespace

HistoryChart::HistoryChart(const ReadingRecorder& recorder, QString widgetID, QWidget* parent)
    : QWidget(parent), m_recorder(recorder), m_widgetID(std::move(widgetID)) {
    setObjectName(QStringLiteral("historyChart"));
    // The height is fixed at sizeHint's, while the width stretches with the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every chart on this recorder hears every recording; recorded() drops those for other
    // widgets.
    connect(&recorder, &ReadingRecorder::recorded, this, &HistoryChart::recorded);
}

// Either argument may change what paintEvent draws, so a repaint is scheduled.
void HistoryChart::setLevels(const ReadingLevels* levels, LevelLook::Colours colours) {
    m_levels = levels;
    m_colours = std::move(colours);
    update();
}

void HistoryChart::recorded(const QString& widgetID) {
    // A hidden chart does nothing now; showing it paints it from the history anyway.
    if (widgetID == m_widgetID && isVisible())
        update();
}

QFont HistoryChart::valueFont() const {
    QFont font = this->font();
    font.setBold(true);
    return font;
}

QFont HistoryChart::noteFont() const {
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// For example, with a value font 17 px high and a note font 14 px high: 10 + 17 + 6 + 56 + 6 + 14
// + 8 = 117 px.
QSize HistoryChart::sizeHint() const {
    const int height = kTopMargin + QFontMetrics(valueFont()).height() + kRowGap + kPlotHeight +
                       kRowGap + QFontMetrics(noteFont()).height() + kBottomMargin;
    return {kPreferredWidth, height};
}

QSize HistoryChart::minimumSizeHint() const {
    return {kMinimumWidth, sizeHint().height()};
}

// The top is the first three terms of sizeHint, so the plot starts just below the title row; at
// the minimum width of 160 the plot is 136 px wide.
QRectF HistoryChart::plotArea() const {
    const int top = kTopMargin + QFontMetrics(valueFont()).height() + kRowGap;
    return QRectF(kSideMargin, top, width() - 2 * kSideMargin, kPlotHeight);
}

void HistoryChart::paintEvent(QPaintEvent*) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Without a headline there is no ring: the summary has zero samples and NaN figures, and the
    // unit falls back to Count.
    const Reading* headline = m_recorder.headline(m_widgetID);
    const HistoryRing* ring = headline ? m_recorder.history().ring(headline->key) : nullptr;
    const double now = m_recorder.now();
    const HistoryWindow::Summary summary =
        ring ? HistoryWindow::summarize(*ring, now, HistoryPlot::kWindow)
             : HistoryWindow::Summary{0, nan, nan, nan};
    const ReadingUnit unit = headline ? headline->unit : ReadingUnit::Count;
    m_painted = HistoryPlot::texts(summary, unit);
    // Normal whenever there is no headline or no levels were set.
    const AlertLevel level =
        headline && m_levels ? m_levels->level(headline->key) : AlertLevel::Normal;
    const QColor levelColour = LevelLook::colour(m_colours, level);
    // Only a raised level reaches the else branch, and a raised level implies both headline and
    // m_levels are non-null; wallTime turns the level's monotonic since into a wall-clock time
    // using the recorder's now.
    m_paintedSince =
        level == AlertLevel::Normal
            ? QString()
            : LevelLook::sinceText(level,
                                   LevelLook::wallTime(m_levels->since(headline->key), now,
                                                       QDateTime::currentDateTime()),
                                   QDateTime::currentDateTime());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    const QColor muted = colors.color(QPalette::PlaceholderText);
    const QColor accent = colors.color(QPalette::Highlight);
    const QRectF plot = plotArea();

    // The reading's name and the window's span on the left, its current value on the right.
    const QFont valueFont = this->valueFont();
    const QFont noteFont = this->noteFont();
    const QRectF titleRow(plot.left(), kTopMargin, plot.width(), QFontMetrics(valueFont).height());
    painter.setFont(valueFont);
    painter.setPen(levelColour.isValid() ? levelColour : text);
    // LevelLook::colour returns an invalid colour for Normal, so a normal value falls back to the
    // plain text colour.
    painter.drawText(titleRow, Qt::AlignRight | Qt::AlignVCenter, m_painted.current);
    painter.setPen(text);
    const qreal valueWidth = QFontMetricsF(valueFont).horizontalAdvance(m_painted.current);
    const QString name = headline ? headline->label : QString();
    painter.setFont(font());
    painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter, name);
    const QString span = tr("10 min");
    // The trailing space is included so the span starts one space after the name.
    const qreal nameWidth = QFontMetricsF(font()).horizontalAdvance(name + QLatin1Char(' '));
    // The span is drawn only when name, span and a side margin fit left of the value; e.g. plot
    // 216, value 40, name 80, span 40: 80 + 40 + 12 = 132 < 176, so it shows.
    if (nameWidth + QFontMetricsF(noteFont).horizontalAdvance(span) + kSideMargin <
        plot.width() - valueWidth) {
        painter.setFont(noteFont);
        painter.setPen(muted);
        painter.drawText(titleRow.adjusted(nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         span);
    }

    // The scale's top and bottom as faint rules.
    painter.setPen(QPen(withAlpha(muted, 90), 1));
    // The half-pixel offsets put each one-pixel rule on a pixel row's centre, so antialiasing does
    // not smear it over two rows.
    painter.drawLine(QPointF(plot.left(), plot.top() + 0.5),
                     QPointF(plot.right(), plot.top() + 0.5));
    painter.drawLine(QPointF(plot.left(), plot.bottom() - 0.5),
                     QPointF(plot.right(), plot.bottom() - 0.5));

    if (ring) {
        // The headline's own maximum, 1 for a ratio, else the window's largest value, falling back
        // to 1.
        const double top = HistoryPlot::scaleTop(unit, headline->maximum, summary.maximum);
        const std::vector<HistoryPlot::Run> runs =
            HistoryPlot::runs(*ring, now, HistoryPlot::kWindow, top, plot);
        for (const HistoryPlot::Run& run : runs) {
            // A one-point path has no segment to stroke, so a lone sample is drawn as a dot of
            // radius kLineWidth.
            if (run.size() == 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(accent);
                painter.drawEllipse(run.front(), kLineWidth, kLineWidth);
                continue;
            }
            QPainterPath line(run.front());
            for (std::size_t i = 1; i < run.size(); ++i)
                line.lineTo(run[i]);
            // The fill closes each run straight down to the plot's bottom at both ends, so the
            // shaded area stops where the line is broken.
            QPainterPath area = line;
            area.lineTo(run.back().x(), plot.bottom());
            area.lineTo(run.front().x(), plot.bottom());
            area.closeSubpath();
            // The fill goes first so that the stroked line stays on top of it.
            painter.fillPath(area, withAlpha(accent, kFillAlpha));
            painter.strokePath(
                line, QPen(accent, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }

    // The window's extremes below the line: the least on the left, the most on the right.
    const QRectF noteRow(plot.left(), plot.bottom() + kRowGap, plot.width(),
                         QFontMetrics(noteFont).height());
    painter.setFont(noteFont);
    painter.setPen(muted);
    const QString most = tr("Max %1").arg(m_painted.maximum);
    painter.drawText(noteRow, Qt::AlignRight | Qt::AlignVCenter, most);
    // An empty since text means the level is Normal or its time was invalid, and the minimum is
    // shown instead.
    if (m_paintedSince.isEmpty()) {
        painter.drawText(noteRow, Qt::AlignLeft | Qt::AlignVCenter,
                         tr("Min %1").arg(m_painted.minimum));
        return;
    }
    // While raised, since when matters more than the window's least value.
    const QFontMetricsF metrics(noteFont);
    // The room left of the maximum's text, less a gap, clamped at zero for elidedText so a narrow
    // chart elides the since text entirely.
    const qreal room = noteRow.width() - metrics.horizontalAdvance(most) - kRowGap;
    painter.setPen(levelColour);
    painter.drawText(noteRow, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_paintedSince, Qt::ElideRight, std::max(0.0, room)));
}

} // namespace velto
