#pragma once

#include <QWidget>
#include <memory>

class QLabel;

namespace velto {

class RemoteMetricsSource;

/// The status item's reading: a network symbol and RemoteGaugeFormat::menuBarText(),
/// in the load colour of the busiest CPU (red when hosts are down or the refresh failed).
class RemoteMenuBarView : public QWidget {
    Q_OBJECT
public:
    explicit RemoteMenuBarView(std::shared_ptr<RemoteMetricsSource> source,
                               QWidget* parent = nullptr);
    ~RemoteMenuBarView() override;

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<RemoteMetricsSource> m_source;
    QLabel* m_icon;
    QLabel* m_value;
};

} // namespace velto
