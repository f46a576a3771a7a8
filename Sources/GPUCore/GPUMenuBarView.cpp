/*
 * Shows the GPU gauge's status item: a glyph beside the highest utilization in the shared source's
 * latest snapshot, as a padded percentage or a dash. The constructor fixes the width, hands
 * refresh to a RefreshWhileDrawn parented to the view, and then draws once so the label is never
 * blank before the first callback.
 */
#include "GPUCore/GPUMenuBarView.h"

#include "GPUCore/GPUGaugeFormat.h"
#include "GPUCore/GPUGlyph.h"
#include "GPUCore/GPUMetricsSource.h"

#include <GaugeKit/RefreshWhileDrawn.h>
#include <QLabel>
#include <VeltoPluginKit/MenuBarReadingLayout.h>

namespace velto {

GPUMenuBarView::GPUMenuBarView(std::shared_ptr<GPUMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_icon(new GPUGlyph(this)),
      m_value(new QLabel(this)) {
    // A steady width from the dash to "100%".
    MenuBarReadingLayout::apply(
        *this, *m_icon, *m_value,
        {GPUGaugeFormat::menuBarText(1.0), GPUGaugeFormat::menuBarText({})});

    new RefreshWhileDrawn(*this, m_source.get(), [this] { refresh(); });
    refresh();
}

GPUMenuBarView::~GPUMenuBarView() = default;

void GPUMenuBarView::refresh() {
    // A null source, a source that has not published yet, and a snapshot without utilization all
    // end as nullopt, which menuBarText turns into the dash.
    const std::optional<double> fraction =
        m_source && m_source->latest() ? m_source->latest()->utilization : std::nullopt;
    m_value->setText(GPUGaugeFormat::menuBarText(fraction));
}

} // namespace velto
