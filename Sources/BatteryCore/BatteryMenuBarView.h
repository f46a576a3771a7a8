#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

class QLabel;

namespace velto {

class BatteryMetricsSource;

/// The status item's reading: a battery, with a bolt while it charges, and the charge as
/// "76%", red at 10 % or less while it discharges; a dash while there is none.
class BatteryMenuBarView : public QWidget {
    Q_OBJECT
public:
    explicit BatteryMenuBarView(std::shared_ptr<BatteryMetricsSource> source,
                                QWidget* parent = nullptr);
    ~BatteryMenuBarView() override;

    /// The charge at or below which a discharging battery reads red.
    static constexpr double kLowCharge = 0.10;

    /// The symbol drawn now: "battery", or "battery.charging".
    const QString& symbol() const { return m_drawnSymbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<BatteryMetricsSource> m_source;
    QLabel* m_icon;
    QLabel* m_value;
    QColor m_drawnColor;
    QString m_drawnSymbol;
    qreal m_drawnRatio = 0.0;
};

} // namespace velto
