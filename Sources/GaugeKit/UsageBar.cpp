/*
 * Paints a horizontal track kTrackHeight pixels tall, centred vertically, then a tinted fill whose
 * width is the value's share of the track. Both setters compare before calling update(), so
 * setting an equal value or tint causes no repaint.
 */
#include "GaugeKit/UsageBar.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velto {
namespace {

constexpr int kTrackHeight = 4;

} // namespace

UsageBar::UsageBar(QWidget* parent)
    : QWidget(parent), m_tint(palette().color(QPalette::WindowText)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::setValue(double value) {
    // std::clamp would pass NaN through, so it is turned into 0 first; 1.7 becomes 1 and -0.2
    // becomes 0.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    if (clamped != m_value) {
        m_value = clamped;
        update();
    }
}

void UsageBar::setTint(const QColor& tint) {
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

QSize UsageBar::sizeHint() const {
    return {80, kTrackHeight + 2};
}

QSize UsageBar::minimumSizeHint() const {
    // A width of twice the track height leaves room for both rounded ends; the height adds one
    // pixel above and one below.
    return {kTrackHeight * 2, kTrackHeight + 2};
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // With a height of 6 the track's top is (6 - 4) / 2 = 1.
    const QRectF track(0, (height() - kTrackHeight) / 2.0, width(), kTrackHeight);
    const qreal radius = kTrackHeight / 2.0;

    QColor trackColor = palette().color(QPalette::WindowText);
    // The track is the text colour at 12 % opacity, so it follows light and dark palettes.
    trackColor.setAlphaF(0.12);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);

    if (m_value > 0.0) {
        // Clip to the track so a sliver of fill keeps the track's rounded end.
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        painter.setClipPath(clip);
        painter.setBrush(m_tint);
        // At a value of 0.25 on an 80-pixel track the fill is 20 pixels wide.
        painter.drawRect(
            QRectF(track.left(), track.top(), track.width() * m_value, track.height()));
    }
}

} // namespace velto
