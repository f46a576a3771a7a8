/*
 * Shows the status item's network symbol and text for the source's latest snapshot, both redrawn
 * by refresh(). The constructor sets the font and layout and hands refresh() to RefreshWhileDrawn.
 * changeEvent() also calls refresh() on a palette change. The colour for the icon and text follows
 * the state: red for a failed refresh or any down host, otherwise the busiest host's load colour.
 */
#include "RemoteCore/RemoteMenuBarView.h"

#include "RemoteCore/RemoteGaugeFormat.h"
#include "RemoteCore/RemoteMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <GaugeKit/LoadFormat.h>
#include <GaugeKit/RefreshWhileDrawn.h>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {
namespace {

// Logical pixels, as the menu bar's geometry.
constexpr int kFontPixels = 12;
constexpr int kIconPixels = 13;
constexpr int kSpacing = 3;

} // namespace

RemoteMenuBarView::RemoteMenuBarView(std::shared_ptr<RemoteMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_icon(new QLabel(this)),
      m_value(new QLabel(this)) {
    QFont font = this->font();
    font.setPixelSize(kFontPixels);
    font.setWeight(QFont::Medium);
    setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setFixedSize(kIconPixels, kIconPixels);
    m_value->setObjectName(QStringLiteral("value"));
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_value, 0, Qt::AlignVCenter);
    new RefreshWhileDrawn(*this, m_source.get(), [this] { refresh(); });
    refresh();
}

RemoteMenuBarView::~RemoteMenuBarView() = default;

void RemoteMenuBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are derived from the palette's WindowText, so they must be worked out again when it
    // changes.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void RemoteMenuBarView::refresh() {
    const QColor primary = palette().color(QPalette::WindowText);
    const RemoteSnapshot* snapshot =
        m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    QColor color = primary;
    if (snapshot) {
        const std::optional<std::size_t> busiest = snapshot->busiest();
        // Red when the refresh failed or fewer hosts are up than are listed. Otherwise the busiest
        // CPU's load colour is used. With no busiest host, or no snapshot, the plain text colour
        // remains.
        if (snapshot->state == RemoteSnapshot::State::Failed ||
            (snapshot->state == RemoteSnapshot::State::Answered &&
             snapshot->hostsUp() < snapshot->hosts.size()))
            color = LoadFormat::loadColor(LoadLevel::Critical, primary);
        else if (busiest)
            color = LoadFormat::loadColor(LoadFormat::loadLevel(snapshot->hosts[*busiest].cpu),
                                          primary);
    }
    m_icon->setPixmap(
        SystemSymbol::pixmap(QStringLiteral("network"), kIconPixels, color, devicePixelRatioF()));
    // A default snapshot is the not-configured state, so before the first snapshot this reads "–".
    m_value->setText(snapshot ? RemoteGaugeFormat::menuBarText(*snapshot)
                              : RemoteGaugeFormat::menuBarText({}));
    DetailViewParts::setTextColor(m_value, color);
}

} // namespace velto
