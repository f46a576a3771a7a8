#include "MenuBar/PassthroughHostingView.h"

#include <QPainter>

namespace velto {

PassthroughHostingView::PassthroughHostingView(std::unique_ptr<QWidget> rootView, QWidget* parent)
    : HostingView(std::move(rootView), parent) {
    // Qt skips this view and everything in it when it looks for a mouse
    // event's receiver, so the button underneath gets the click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PassthroughHostingView::setLevelColour(const QColor& colour) {
    if (colour == m_levelColour)
        return;
    m_levelColour = colour;
    update();
}

void PassthroughHostingView::paintEvent(QPaintEvent*) {
    if (!m_levelColour.isValid())
        return;
    // Faint enough that the reading on it keeps its contrast, edged in the full colour.
    constexpr int kFillAlpha = 64;
    constexpr qreal kRadius = 4.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_levelColour;
    fill.setAlpha(kFillAlpha);
    painter.setBrush(fill);
    painter.setPen(QPen(m_levelColour, 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5), kRadius, kRadius);
}

QWidget* PassthroughHostingView::hitTest(const QPointF&) const {
    return nullptr;
}

void PassthroughHostingView::layout() {
    HostingView::layout();
    if (m_isReporting)
        return;
    // onLayout may resize this view, which lays it out again inside the
    // callback; that inner pass must not report a second time.
    m_isReporting = true;
    if (m_onLayout) {
        const std::function<void()> report = m_onLayout;
        report();
    }
    m_isReporting = false;
}

} // namespace velto
