#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

class QLabel;

namespace velto {

class SensorsMetricsSource;

/// The status item's reading: a thermometer and the headline temperature as "47°C",
/// red from its critical value on; a dash while there is none.
class SensorsMenuBarView : public QWidget {
    Q_OBJECT
public:
    explicit SensorsMenuBarView(std::shared_ptr<SensorsMetricsSource> source,
                                QWidget* parent = nullptr);
    ~SensorsMenuBarView() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<SensorsMetricsSource> m_source;
    QLabel* m_icon;
    QLabel* m_value;
    QColor m_drawnColor;
    qreal m_drawnRatio = 0.0;
};

} // namespace velto
