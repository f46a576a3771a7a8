/*
 * Draws the status item's battery symbol and charge text from the source's latest snapshot. It
 * refreshes when the source changes while the view is drawn, and on palette changes. refresh()
 * remembers the last colour, device pixel ratio and symbol, so the icon pixmap is redrawn only
 * when one of them changes and the value's palette only when the colour changes.
 */
#include "BatteryCore/BatteryMenuBarView.h"

#include "BatteryCore/BatteryGaugeFormat.h"
#include "BatteryCore/BatteryMetricsSource.h"

#include <GaugeKit/LoadFormat.h>
#include <GaugeKit/RefreshWhileDrawn.h>
#include <QEvent>
#include <QLabel>
#include <VeltoPluginKit/MenuBarReadingLayout.h>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {

BatteryMenuBarView::BatteryMenuBarView(std::shared_ptr<BatteryMetricsSource> source,
                                       QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_icon(new QLabel(this)),
      m_value(new QLabel(this)) {
    // A steady width from the dash to a full battery.
    MenuBarReadingLayout::apply(
        *this, *m_icon, *m_value,
        {BatteryGaugeFormat::percent(1.0), BatteryGaugeFormat::percent(Battery::kNone)});
    new RefreshWhileDrawn(*this, m_source.get(), [this] { refresh(); });
    // Fills the icon and text at once, before the source reports anything.
    refresh();
}

BatteryMenuBarView::~BatteryMenuBarView() = default;

void BatteryMenuBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The primary colour comes from the palette, so the text colour and icon must be recomputed.
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

void BatteryMenuBarView::refresh() {
    const BatterySnapshot* snapshot =
        m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    // Without a snapshot the charge becomes the dash and the state Unknown: the plain symbol is
    // shown and the reading never counts as low.
    const double charge = snapshot ? snapshot->headlineCharge() : Battery::kNone;
    const BatteryState state = snapshot ? snapshot->combined.state : BatteryState::Unknown;
    // For example, 0.10 while discharging reads red, while 0.05 while charging does not.
    const bool low = state == BatteryState::Discharging && charge <= kLowCharge;
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor color = low ? LoadFormat::loadColor(LoadLevel::Critical, primary) : primary;
    if (color != m_drawnColor) {
        QPalette valuePalette = m_value->palette();
        valuePalette.setColor(QPalette::WindowText, color);
        m_value->setPalette(valuePalette);
    }
    m_value->setText(BatteryGaugeFormat::percent(charge));
    const QString symbol = state == BatteryState::Charging ? QStringLiteral("battery.charging")
                                                           : QStringLiteral("battery");
    const qreal ratio = devicePixelRatioF();
    if (color != m_drawnColor || ratio != m_drawnRatio || symbol != m_drawnSymbol) {
        m_icon->setPixmap(
            SystemSymbol::pixmap(symbol, MenuBarReadingLayout::kIconPixels, color, ratio));
    }
    // Stored after both comparisons so the next refresh compares against what was drawn here.
    m_drawnColor = color;
    m_drawnRatio = ratio;
    m_drawnSymbol = symbol;
}

} // namespace velto
