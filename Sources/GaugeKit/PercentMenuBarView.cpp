/*
 * Shows a status-item reading as a symbol pixmap next to a percent label, both tinted with the
 * load colour of a fraction taken from a callback. The constructor lays out the two labels and
 * attaches a RefreshWhileDrawn helper, so a change of the source redraws the view only while it is
 * drawn. It then draws once. Palette changes also refresh. refresh() remembers the last colour and
 * pixel ratio, so a tick that changes neither only sets the text again.
 */
#include "GaugeKit/PercentMenuBarView.h"

#include "GaugeKit/LoadFormat.h"
#include "GaugeKit/RefreshWhileDrawn.h"

#include <QEvent>
#include <QLabel>
#include <VeltoPluginKit/MenuBarReadingLayout.h>
#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {

PercentMenuBarView::PercentMenuBarView(QString symbolName, std::shared_ptr<Observable> source,
                                       std::function<double()> fraction, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_symbolName(std::move(symbolName)),
      m_fraction(std::move(fraction)), m_icon(new QLabel(this)), m_value(new QLabel(this)) {
    // The frame keeps the reading's width steady from "  0%" to "100%".
    MenuBarReadingLayout::apply(*this, *m_icon, *m_value, {QStringLiteral("100%")});
    // The helper is parented to this widget, so it goes with the view; the raw source pointer
    // stays valid because m_source keeps the source alive.
    new RefreshWhileDrawn(*this, m_source.get(), [this] { refresh(); });
    refresh();
}

PercentMenuBarView::~PercentMenuBarView() = default;

void PercentMenuBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The palette's WindowText is the fallback colour given to loadColor, so a palette change can
    // change the tint.
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

void PercentMenuBarView::refresh() {
    // An empty callback reads as a share of 0, which shows "0%" in the lowest load colour.
    const double fraction = m_fraction ? m_fraction() : 0.0;
    const QColor color = LoadFormat::loadColor(LoadFormat::loadLevel(fraction),
                                               palette().color(QPalette::WindowText));

    if (color != m_drawnColor) {
        QPalette valuePalette = m_value->palette();
        valuePalette.setColor(QPalette::WindowText, color);
        m_value->setPalette(valuePalette);
    }
    m_value->setText(LoadFormat::percent(fraction));
    const qreal ratio = devicePixelRatioF();
    // m_drawnRatio starts at 0 and m_drawnColor starts invalid, so the first call always sets both
    // the palette and the pixmap.
    if (color != m_drawnColor || ratio != m_drawnRatio) {
        m_icon->setPixmap(
            SystemSymbol::pixmap(m_symbolName, MenuBarReadingLayout::kIconPixels, color, ratio));
    }
    m_drawnColor = color;
    m_drawnRatio = ratio;
}

} // namespace velto
