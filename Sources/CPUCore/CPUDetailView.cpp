/*
 * Shows the CPU source's latest snapshot as a title, the total load and one bar row per processor,
 * plus a top-processes section. The constructor builds the fixed widgets once, and refresh() runs
 * on each source change and once at construction. refresh() grows or shrinks the list of core rows
 * to match the snapshot's processor count before filling in values, so m_rows and perCoreUsage
 * always have equal length while values are set.
 */
#include "CPUCore/CPUDetailView.h"

#include "CPUCore/CPUGaugeFormat.h"
#include "CPUCore/CPUMetricsSource.h"
#include "GaugeKit/DetailViewParts.h"
#include "GaugeKit/UsageBar.h"
#include "ProcessViews/TopProcessesSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {
namespace {

using namespace DetailViewParts;

// Sizes in logical pixels.
constexpr int kCoreLabelWidth = 52;
// The label and value columns have fixed widths, so every core's bar starts and ends at the same
// x.
constexpr int kCoreValueWidth = 36;

} // namespace

CPUDetailView::CPUDetailView(std::shared_ptr<CPUMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("cpu"), kTitleIconPixels)),
      m_waiting(waitingLabel()), m_total(new QLabel),
      m_cores(rowGroup(QStringLiteral("cores"), kRowSpacing)) {
    QVBoxLayout* layout = column(this, kRowSpacing);
    layout->addWidget(titleRow(m_titleIcon, QStringLiteral("CPU"), kTitleSpacing, font()));

    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    m_waiting->setFont(body);
    layout->addWidget(m_waiting);

    // DejaVu Sans and the common UI fonts draw their digits at one width, which keeps
    // the figures from jittering as they change.
    m_total->setObjectName(QStringLiteral("total"));
    m_total->setFont(body);
    layout->addWidget(m_total);

    layout->addWidget(m_cores.widget);

    // The process list is ranked by CPU use and given options derived from the same source.
    layout->addWidget(new TopProcessesSection(sectionOptions(m_source, ProcessRanking::Cpu)));

    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    // The first call shows the waiting text, or an existing snapshot, before any change arrives.
    refresh();
}

CPUDetailView::~CPUDetailView() = default;

// Creates one processor's row and appends it to the cores group; index 0 gets the object name
// "core0" and the text "Core 1".
CPUDetailView::CoreRow CPUDetailView::makeCoreRow(std::size_t index) {
    CoreRow row{new QWidget, new QLabel, new UsageBar, new QLabel};
    row.row->setObjectName(QStringLiteral("core%1").arg(index));
    row.row->setFont(sized(font(), kSmallPixels, QFont::Normal));
    auto* layout = new QHBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);

    row.label->setObjectName(QStringLiteral("label"));
    row.label->setText(CPUGaugeFormat::coreLabel(index));
    row.label->setFixedWidth(kCoreLabelWidth);
    row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.bar->setObjectName(QStringLiteral("bar"));
    row.value->setObjectName(QStringLiteral("value"));
    row.value->setFixedWidth(kCoreValueWidth);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    layout->addWidget(row.label, 0, Qt::AlignVCenter);
    // Only the bar stretches, so it takes the width left between the 52 px label and the 36 px
    // value.
    layout->addWidget(row.bar, 1, Qt::AlignVCenter);
    layout->addWidget(row.value, 0, Qt::AlignVCenter);
    m_cores.layout->addWidget(row.row);
    return row;
}

void CPUDetailView::refresh() {
    const QColor primary = palette().color(QPalette::WindowText);
    m_titleIcon->refresh(primary, devicePixelRatioF());

    // Null both when there is no source and when the source has no snapshot yet; every branch
    // below keys off this pointer.
    const CPUSnapshot* snapshot = m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    showWaiting(m_waiting, snapshot == nullptr, *this);
    m_total->setVisible(snapshot != nullptr);
    // The cores group stays hidden when a snapshot has no per-core figures, while the total still
    // shows.
    m_cores.widget->setVisible(snapshot != nullptr && !snapshot->perCoreUsage.empty());
    if (!snapshot) {
        return;
    }

    m_total->setText(CPUGaugeFormat::total(snapshot->totalUsage));
    const std::vector<double>& usage = snapshot->perCoreUsage;
    // Rows are keyed by position: a changed processor count adds or drops rows at the end.
    while (m_rows.size() > usage.size()) {
        // Deleting the row widget also deletes its label, bar and value, which are its children.
        delete m_rows.back().row;
        m_rows.pop_back();
    }
    while (m_rows.size() < usage.size()) {
        // New rows take the next positions: going from 4 to 6 processors adds core4 and core5,
        // labelled "Core 5" and "Core 6".
        m_rows.push_back(makeCoreRow(m_rows.size()));
    }
    for (std::size_t i = 0; i < usage.size(); ++i) {
        // Each core is coloured by its own load level, using the window text colour as the base.
        const QColor color = LoadFormat::loadColor(LoadFormat::loadLevel(usage[i]), primary);
        m_rows[i].bar->setValue(usage[i]);
        m_rows[i].bar->setTint(color);
        m_rows[i].value->setText(LoadFormat::percent(usage[i]));
    }
}

} // namespace velto
