/*
 * Makes the RAM status item from the shared source, reading the latest snapshot's used share.
 */
#include "RAMCore/RAMMenuBarView.h"

#include "RAMCore/RAMMetricsSource.h"

namespace velto {

RAMMenuBarView::RAMMenuBarView(const std::shared_ptr<RAMMetricsSource>& source, QWidget* parent)
    : PercentMenuBarView(
          QStringLiteral("memorychip"), source,
          [raw = source.get()] {
              // 0 with no source or before the first snapshot.
              return raw && raw->latest() ? raw->latest()->usedFraction() : 0.0;
          },
          parent) {}

} // namespace velto
