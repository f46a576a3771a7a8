/*
 * Makes the CPU status item a percent view of the source's total load, which reads 0 until a
 * snapshot exists.
 */
#include "CPUCore/CPUMenuBarView.h"

#include "CPUCore/CPUMetricsSource.h"

namespace velto {

CPUMenuBarView::CPUMenuBarView(const std::shared_ptr<CPUMetricsSource>& source, QWidget* parent)
    : PercentMenuBarView(
          QStringLiteral("cpu"), source,
          [raw = source.get()] { return raw && raw->latest() ? raw->latest()->totalUsage : 0.0; },
          parent) {}

} // namespace velto
