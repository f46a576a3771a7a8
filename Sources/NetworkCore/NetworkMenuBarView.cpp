/*
 * Shows the download and upload rates from a shared NetworkMetricsSource as two small rows in the
 * menu bar. The constructor sets a small font and stacks one icon-and-value row per direction
 * through rateRow. It then passes a refresh callback to RefreshWhileDrawn and calls refresh once,
 * so the rows hold text before any update arrives. refresh reads the source's latest snapshot and
 * uses zero rates when there is none. It redraws the arrow pixmaps only when the device pixel
 * ratio differs from the one they were last drawn at. A palette change also runs refresh.
 */
#include "NetworkCore/NetworkMenuBarView.h"

#include "NetworkCore/NetworkGaugeStyle.h"
#include "NetworkCore/NetworkMetricsSource.h"

#include <GaugeKit/RefreshWhileDrawn.h>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <VeltoPluginKit/RateFormat.h>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {
namespace {

// Sizes in logical pixels, the unit the menu bar's geometry uses.
constexpr int kFontPixels = 9;
// Width and height of each arrow label, and the size asked of SystemSymbol::pixmap, so each pixmap
// fits its fixed frame.
constexpr int kIconFrame = 8;
constexpr int kRowSpacing = 2;

} // namespace

NetworkMenuBarView::NetworkMenuBarView(std::shared_ptr<NetworkMetricsSource> source,
                                       QWidget* parent)
    : QWidget(parent), m_source(std::move(source)) {
    QFont font = this->font();
    font.setPixelSize(kFontPixels);
    font.setWeight(QFont::Medium);
    setFont(font);

    // The layout has to exist before the rateRow calls below, because rateRow appends each row to
    // this->layout() cast to QVBoxLayout.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Download is added first, so it sits above upload.
    m_download = rateRow(QStringLiteral("arrow.down"), QStringLiteral("download"));
    m_upload = rateRow(QStringLiteral("arrow.up"), QStringLiteral("upload"));

    new RefreshWhileDrawn(*this, m_source.get(), [this] { refresh(); });
    // This first refresh fills both rows, with 0 when the source has no snapshot yet, and draws
    // the icons before any callback fires.
    refresh();
}

NetworkMenuBarView::~NetworkMenuBarView() = default;

// Builds one row parented to this widget and appends it to the vertical layout. The returned raw
// label pointers stay valid for the widget's life because Qt parents own their children. The icon
// stays blank until refresh gives it a pixmap.
NetworkMenuBarView::RateRow NetworkMenuBarView::rateRow(const QString& symbol,
                                                        const QString& name) {
    auto* row = new QWidget(this);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    RateRow result{new QLabel(row), new QLabel(row)};
    result.icon->setObjectName(QStringLiteral("icon"));
    result.icon->setProperty("symbol", symbol);
    result.icon->setFixedSize(kIconFrame, kIconFrame);
    result.icon->setAlignment(Qt::AlignCenter);
    result.value->setObjectName(QStringLiteral("value"));
    // The value font is derived from the widget's own font at the same pixel size and weight.
    result.value->setFont(NetworkGaugeStyle::rateFont(font(), kFontPixels, QFont::Medium));
    layout->addWidget(result.icon, 0, Qt::AlignVCenter);
    layout->addWidget(result.value, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(row);
    return result;
}

// Runs refresh on a palette change, after the base class has handled the event.
void NetworkMenuBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

void NetworkMenuBarView::refresh() {
    // A null source and a source with no snapshot yet are treated alike: both give zero rates.
    const NetworkSnapshot* latest = m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    const double rx = latest ? latest->rxBytesPerSec : 0.0;
    const double tx = latest ? latest->txBytesPerSec : 0.0;
    const qreal ratio = devicePixelRatioF();
    // The pixmaps are rebuilt only when the ratio differs from the one last drawn at. For example,
    // moving from a 1.0 screen to a 2.0 screen redraws both arrows, while every other refresh only
    // resets the text.
    if (ratio != m_drawnRatio) {
        m_download.icon->setPixmap(SystemSymbol::pixmap(QStringLiteral("arrow.down"), kIconFrame,
                                                        NetworkGaugeStyle::downloadColor(), ratio));
        m_upload.icon->setPixmap(SystemSymbol::pixmap(QStringLiteral("arrow.up"), kIconFrame,
                                                      NetworkGaugeStyle::uploadColor(), ratio));
        m_drawnRatio = ratio;
    }
    m_download.value->setText(QString::fromStdString(RateFormat::string(rx)));
    m_upload.value->setText(QString::fromStdString(RateFormat::string(tx)));
}

} // namespace velto
