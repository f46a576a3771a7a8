/*
 * Builds the RAM popover once and refills it from the source's latest snapshot whenever the source
 * changes. The constructor lays out the title, a waiting label and one content widget that holds
 * the bar, the used line, a divider and five byte rows. refresh() first recolours from the
 * palette, then either shows the waiting label or fills the bar, the line and the rows.
 */
#include "RAMCore/RAMDetailView.h"

#include "RAMCore/RAMGaugeFormat.h"
#include "RAMCore/RAMMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <GaugeKit/LoadFormat.h>
#include <GaugeKit/UsageBar.h>
#include <ProcessViews/TopProcessesSection.h>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <VeltoPluginKit/ByteCountFormat.h>

namespace velto {
namespace {

using namespace DetailViewParts;

// Sizes in logical pixels.
constexpr qreal kDividerAlpha = 0.15;

} // namespace

RAMDetailView::RAMDetailView(std::shared_ptr<RAMMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("memorychip"), kTitleIconPixels)),
      m_waiting(waitingLabel()), m_content(new QWidget), m_bar(new UsageBar), m_used(new QLabel),
      m_divider(divider(QFrame::Plain)), m_rows{} {
    QVBoxLayout* layout = column(this, kRowSpacing);
    layout->addWidget(titleRow(m_titleIcon, QStringLiteral("Memory"), kTitleSpacing, font()));

    m_waiting->setFont(sized(font(), kBodyPixels, QFont::Normal));
    layout->addWidget(m_waiting);

    // Everything below the title that needs a snapshot, shown and hidden as one.
    m_content->setObjectName(QStringLiteral("content"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(kRowSpacing);
    m_bar->setObjectName(QStringLiteral("bar"));
    content->addWidget(m_bar);
    m_used->setObjectName(QStringLiteral("used"));
    m_used->setFont(sized(font(), kSmallPixels, QFont::Normal));
    content->addWidget(m_used);
    content->addWidget(m_divider);
    layout->addWidget(m_content);

    // makeRow adds each row to m_content's layout, so this must come after that layout exists; the
    // order here is the order of the byte values refresh() writes into the rows.
    m_rows = {makeRow(QStringLiteral("wired"), QStringLiteral("Wired")),
              makeRow(QStringLiteral("active"), QStringLiteral("Active")),
              makeRow(QStringLiteral("inactive"), QStringLiteral("Inactive")),
              makeRow(QStringLiteral("compressed"), QStringLiteral("Compressed")),
              makeRow(QStringLiteral("free"), QStringLiteral("Free"))};

    layout->addWidget(new TopProcessesSection(sectionOptions(m_source, ProcessRanking::Memory)));

    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    // The first fill is done by hand, so a source that already holds a snapshot shows it without
    // waiting for a change.
    refresh();
}

RAMDetailView::~RAMDetailView() = default;

RAMDetailView::ByteRow RAMDetailView::makeRow(const QString& name, const QString& caption) {
    const InfoRow row = infoRow(name, caption, QStringLiteral("caption"));
    row.row->setFont(sized(font(), kSmallPixels, QFont::Normal));
    row.caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_content->layout()->addWidget(row.row);
    return {row.caption, row.value};
}

void RAMDetailView::refresh() {
    // The icon and divider are recoloured from the current window text colour before the snapshot
    // check, so they are set even while waiting.
    const QColor primary = palette().color(QPalette::WindowText);
    m_titleIcon->refresh(primary, devicePixelRatioF());
    QColor dividerColor = primary;
    dividerColor.setAlphaF(kDividerAlpha);
    setTextColor(m_divider, dividerColor);

    const RAMSnapshot* snapshot = m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    // With no source or no snapshot yet, the waiting label shows and the whole content widget
    // hides with it.
    showWaiting(m_waiting, snapshot == nullptr, *this);
    m_content->setVisible(snapshot != nullptr);
    if (!snapshot) {
        return;
    }

    // With no total the fraction is 0, which is also the primary colour's band.
    const double used = snapshot->usedFraction();
    m_bar->setValue(used);
    // The bar's tint follows the load level of the used share, with the window text colour as the
    // base.
    m_bar->setTint(LoadFormat::loadColor(LoadFormat::loadLevel(used), primary));
    m_used->setText(RAMGaugeFormat::used(used));
    // Same order as m_rows: wired, active, inactive, compressed, free.
    const std::uint64_t bytes[] = {snapshot->wiredBytes, snapshot->activeBytes,
                                   snapshot->inactiveBytes, snapshot->compressedBytes,
                                   snapshot->freeBytes};
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].value->setText(ByteCountFormat::memory(bytes[i]));
    }
}

} // namespace velto
