#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <VeltoPluginKit/GaugeText.h>
#include <functional>
#include <memory>

class QLabel;

namespace velto {

class Observable;

/// A gauge's reading in the status item: a symbol and a share as "%3.0f%%", both in
/// the load colour of that share. The share is read afresh on each refresh().
class PercentMenuBarView : public QWidget {
    Q_OBJECT
public:
    /// @p fraction gives the share to show, 0 to 1; it is read again after each change
    /// of @p source, which the view keeps alive. @p source may be null.
    PercentMenuBarView(QString symbolName, std::shared_ptr<Observable> source,
                       std::function<double()> fraction, QWidget* parent = nullptr);
    ~PercentMenuBarView() override;

    /// Reads the share again and redraws what it changed.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<Observable> m_source;
    QString m_symbolName;
    std::function<double()> m_fraction;
    QLabel* m_icon;
    QLabel* m_value;
    // What the icon and the value were last drawn with: a tick that leaves them
    // alone redraws and relays nothing.
    QColor m_drawnColor;
    qreal m_drawnRatio = 0.0;
};

/// The percent reading of a gauge's source: @p Symbol and the share that @p Share (a
/// member of the snapshot, or a member function) gives from latest(); 0 % until there
/// is a snapshot.
template <typename Source, GaugeText Symbol, auto Share>
class SourcePercentView : public PercentMenuBarView {
public:
    explicit SourcePercentView(const std::shared_ptr<Source>& source, QWidget* parent = nullptr)
        : PercentMenuBarView(
              QString::fromUtf8(Symbol.value), source,
              [raw = source.get()] {
                  return raw && raw->latest()
                             ? static_cast<double>(std::invoke(Share, *raw->latest()))
                             : 0.0;
              },
              parent) {}
};

} // namespace velto
