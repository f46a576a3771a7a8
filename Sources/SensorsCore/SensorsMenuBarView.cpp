/*
 * Builds the status item's widget from a thermometer icon label and a value label, then redraws
 * both from the shared source's latest snapshot. The layout is set once, with a value width that
 * fits both the widest temperature and the dash. refresh runs at construction, through the
 * callback given to RefreshWhileDrawn, and on palette changes. The last drawn color and pixel
 * ratio are kept so that the icon is rebuilt only when one of them differs.
 */
#include "SensorsCore/SensorsMenuBarView.h"

#include "SensorsCore/SensorsGaugeFormat.h"
#include "SensorsCore/SensorsMetricsSource.h"

#include <GaugeKit/LoadFormat.h>
#include <GaugeKit/RefreshWhileDrawn.h>
#include <QEvent>
#include <QLabel>
#include <VeltoPluginKit/MenuBarReadingLayout.h>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {

SensorsMenuBarView::SensorsMenuBarView(std::shared_ptr<SensorsMetricsSource> source,
                                       QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_icon(new QLabel(this)),
      m_value(new QLabel(this)) {
    // A steady width from the dash to three-digit temperatures.
    MenuBarReadingLayout::apply(
        *this, *m_icon, *m_value,
        {SensorsGaugeFormat::menuBarText(150.0), SensorsGaugeFormat::menuBarText(std::nullopt)});
    new RefreshWhileDrawn(*this, m_source.get(), [this] { refresh(); });
    // The first reading is drawn at once instead of waiting for the first callback.
    refresh();
}

SensorsMenuBarView::~SensorsMenuBarView() = default;

void SensorsMenuBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The primary color is taken from the palette, so a new palette can change both the value's
    // color and the icon's color.
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

void SensorsMenuBarView::refresh() {
    const Sensor* headline =
        m_source && m_source->latest() ? m_source->latest()->headlineSensor() : nullptr;
    // A NaN critical value makes the comparison false, so a sensor without one is never critical.
    // For example, 100 ≥ 100 is critical, while 95 against 100 is not.
    const bool critical = headline && headline->value >= headline->critical;
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor color = critical ? LoadFormat::loadColor(LoadLevel::Critical, primary) : primary;
    // The label's palette is replaced only when the color actually changes, not on every tick.
    if (color != m_drawnColor) {
        QPalette valuePalette = m_value->palette();
        valuePalette.setColor(QPalette::WindowText, color);
        m_value->setPalette(valuePalette);
    }
    m_value->setText(SensorsGaugeFormat::menuBarText(
        headline ? std::optional<double>(headline->value) : std::nullopt));
    const qreal ratio = devicePixelRatioF();
    // A default QColor is invalid and the stored ratio starts at 0.0, so the first refresh always
    // draws the icon. After that, a move to a screen with another ratio, such as 1.0 to 2.0,
    // forces a new pixmap.
    if (color != m_drawnColor || ratio != m_drawnRatio) {
        m_icon->setPixmap(SystemSymbol::pixmap(QStringLiteral("thermometer"),
                                               MenuBarReadingLayout::kIconPixels, color, ratio));
    }
    // Both values are stored only after both checks, because each check needs the values from the
    // previous draw.
    m_drawnColor = color;
    m_drawnRatio = ratio;
}

} // namespace velto
