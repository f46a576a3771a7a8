#pragma once

#include "GPUCore/GPUSnapshot.h"

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;

namespace velto {

class GPUMetricsSource;

/// The popover's content: a "GPU" title with the glyph, then the utilization (the
/// highest of all accelerators) and a row per reporting accelerator with its name and
/// its own share, its video memory below where known, and a note when a figure covers
/// only this user's processes; or "Measuring…" while a card's first figure waits for
/// its second reading; or the not-reported line and its explanation while no value is
/// reported (also before the first reading: the GPU view has no waiting text).
class GPUDetailView : public QWidget {
    Q_OBJECT
public:
    explicit GPUDetailView(std::shared_ptr<GPUMetricsSource> source, QWidget* parent = nullptr);
    ~GPUDetailView() override;

    /// 260 wide, and as tall as the rows need at that width with the caption wrapped.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void refresh();
    void showAccelerators(const std::vector<GPUAccelerator>& accelerators);

    std::shared_ptr<GPUMetricsSource> m_source;
    QLabel* m_utilization;
    QWidget* m_accelerators;
    QLabel* m_onlyOwnProcesses;
    QLabel* m_notReported;
    QLabel* m_explanation;
};

} // namespace velto
