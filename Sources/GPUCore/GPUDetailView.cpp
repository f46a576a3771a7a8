/*
 * Builds the GPU popover once in its constructor, then shows or hides its parts each time the
 * metrics source changes. refresh decides from the latest snapshot whether the utilization and the
 * accelerator rows show, or whether the not-reported line shows instead, with either the measuring
 * text or the explanation below it. showAccelerators rebuilds the rows only when the accelerators'
 * names change; otherwise it rewrites only their figures. Rows and their labels are found again by
 * object name, so the names set when building them and the names looked up must stay the same.
 */
#include "GPUCore/GPUDetailView.h"

#include "GPUCore/GPUGaugeFormat.h"
#include "GPUCore/GPUGlyph.h"
#include "GPUCore/GPUMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <ProcessViews/TopProcessesSection.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {
using namespace DetailViewParts;

namespace {

// Sizes in logical pixels.
constexpr int kCaptionPixels = 10;
constexpr int kGlyphSpacing = 4;
constexpr int kAcceleratorSpacing = 4;

} // namespace

// The labels are made without a parent and become children of this widget once added to the
// layout.
GPUDetailView::GPUDetailView(std::shared_ptr<GPUMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_utilization(new QLabel),
      m_accelerators(new QWidget), m_onlyOwnProcesses(new QLabel), m_notReported(new QLabel),
      m_explanation(new QLabel) {
    QVBoxLayout* layout = column(this, kRowSpacing, false);
    auto* titleIcon = new GPUGlyph;
    titleIcon->setObjectName(QStringLiteral("icon"));
    layout->addWidget(titleRow(titleIcon, QStringLiteral("GPU"), kGlyphSpacing, font()));

    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    m_utilization->setObjectName(QStringLiteral("utilization"));
    m_utilization->setFont(body);
    layout->addWidget(m_utilization, 0, Qt::AlignLeft);

    m_accelerators->setObjectName(QStringLiteral("accelerators"));
    auto* rows = new QVBoxLayout(m_accelerators);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kAcceleratorSpacing);
    layout->addWidget(m_accelerators);

    m_onlyOwnProcesses->setObjectName(QStringLiteral("onlyOwnProcesses"));
    m_onlyOwnProcesses->setFont(sized(font(), kCaptionPixels, QFont::Normal));
    m_onlyOwnProcesses->setWordWrap(true);
    m_onlyOwnProcesses->setText(GPUGaugeFormat::onlyOwnProcessesText());
    layout->addWidget(m_onlyOwnProcesses);

    m_notReported->setObjectName(QStringLiteral("notReported"));
    m_notReported->setFont(body);
    m_notReported->setText(GPUGaugeFormat::notReportedText());
    layout->addWidget(m_notReported, 0, Qt::AlignLeft);

    // Added without an alignment so that it takes the full width and wraps within it.
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setFont(sized(font(), kCaptionPixels, QFont::Normal));
    m_explanation->setWordWrap(true);
    m_explanation->setText(GPUGaugeFormat::notReportedExplanation());
    layout->addWidget(m_explanation);
    layout->addWidget(new TopProcessesSection(sectionOptions(m_source, ProcessRanking::Gpu)));
    // Rows keep to the top in a frame taller than they need. A layout alignment would
    // do that too, but it sizes the rows without the caption's wrapping.
    layout->addStretch();

    // Calling refresh here shows the current snapshot before the first change arrives.
    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    refresh();
}

GPUDetailView::~GPUDetailView() = default;

QSize GPUDetailView::sizeHint() const {
    // QWidget's own hint ignores that the caption gets taller as it wraps; the layout
    // answers -1 while the caption is hidden and nothing else wraps.
    const int height = layout()->heightForWidth(kWidth);
    return {kWidth, height >= 0 ? height : layout()->sizeHint().height()};
}

// Returning the full hint keeps the popover from being made shorter than its wrapped captions
// need.
QSize GPUDetailView::minimumSizeHint() const {
    return sizeHint();
}

void GPUDetailView::refresh() {
    // Colours are set again on each refresh, so a palette change shows at the next refresh.
    setTextColor(m_explanation, palette().color(QPalette::PlaceholderText));
    setTextColor(m_onlyOwnProcesses, palette().color(QPalette::PlaceholderText));

    // fraction is absent when there is no source, no snapshot yet, or no utilization. Each later
    // use of m_source->latest() is guarded either by fraction or by the checks inside measuring.
    const std::optional<double> fraction =
        m_source && m_source->latest() ? m_source->latest()->utilization : std::nullopt;
    m_onlyOwnProcesses->setVisible(fraction && m_source->latest()->onlyOwnProcesses);
    m_utilization->setVisible(fraction.has_value());
    m_accelerators->setVisible(fraction.has_value());
    // measuring matters only while no fraction is shown. With no fraction and measuring set, only
    // "Measuring…" shows; with measuring clear, "Not reported…" shows along with the explanation.
    const bool measuring =
        !fraction && m_source && m_source->latest() && m_source->latest()->measuring;
    m_notReported->setText(measuring ? GPUGaugeFormat::measuringText()
                                     : GPUGaugeFormat::notReportedText());
    m_notReported->setVisible(!fraction);
    m_explanation->setVisible(!fraction && !measuring);
    if (fraction) {
        m_utilization->setText(GPUGaugeFormat::utilizationText(*fraction));
        showAccelerators(m_source->latest()->accelerators);
    }
}

void GPUDetailView::showAccelerators(const std::vector<GPUAccelerator>& accelerators) {
    // The rows stay while the set of accelerators does; only their figures change.
    QLayout* rows = m_accelerators->layout();
    const QList<QWidget*> shown = m_accelerators->findChildren<QWidget*>(
        QStringLiteral("accelerator"), Qt::FindDirectChildrenOnly);
    // Rows are compared by count, then by caption in order, so the same names in a different order
    // also cause a rebuild.
    bool same = shown.size() == static_cast<qsizetype>(accelerators.size());
    for (qsizetype i = 0; same && i < shown.size(); ++i) {
        same = shown[i]->findChild<QLabel*>(QStringLiteral("caption"))->text() ==
               accelerators[static_cast<std::size_t>(i)].name;
    }
    if (!same) {
        // removeWidget only takes the row out of the layout; delete frees it together with its
        // labels.
        for (QWidget* row : shown) {
            rows->removeWidget(row);
            delete row;
        }
        const QFont body = sized(font(), kBodyPixels, QFont::Normal);
        for (const GPUAccelerator& accelerator : accelerators) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("accelerator"));
            auto* rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            auto* caption = new QLabel(accelerator.name);
            // The names "caption", "value" and "memory" are the ones the lookups in this method
            // search for.
            caption->setObjectName(QStringLiteral("caption"));
            caption->setFont(body);
            auto* value = new QLabel;
            value->setObjectName(QStringLiteral("value"));
            value->setFont(body);
            line->addWidget(caption, 1);
            line->addWidget(value, 0, Qt::AlignRight);
            rowLayout->addLayout(line);
            auto* memory = new QLabel;
            memory->setObjectName(QStringLiteral("memory"));
            memory->setFont(sized(font(), kCaptionPixels, QFont::Normal));
            rowLayout->addWidget(memory);
            rows->addWidget(row);
        }
    }
    // Looked up again because a rebuild above replaces the rows; row i is paired with
    // accelerators[i], which relies on the rows being listed in the order they were added.
    const QList<QWidget*> current = m_accelerators->findChildren<QWidget*>(
        QStringLiteral("accelerator"), Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < current.size(); ++i) {
        // The two lists have the same length here: the rows were either rebuilt from accelerators
        // or already matched them in count.
        const GPUAccelerator& accelerator = accelerators[static_cast<std::size_t>(i)];
        current[i]
            ->findChild<QLabel*>(QStringLiteral("value"))
            ->setText(GPUGaugeFormat::percentText(accelerator.utilization));
        auto* memory = current[i]->findChild<QLabel*>(QStringLiteral("memory"));
        setTextColor(memory, palette().color(QPalette::PlaceholderText));
        // A hidden memory line keeps its old text, but it is not seen until a figure arrives and
        // rewrites it.
        memory->setVisible(accelerator.memoryUsedBytes.has_value());
        if (accelerator.memoryUsedBytes) {
            memory->setText(GPUGaugeFormat::memoryText(*accelerator.memoryUsedBytes,
                                                       accelerator.memoryTotalBytes));
        }
    }
}

} // namespace velto
