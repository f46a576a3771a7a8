#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velto {

class BatteryMetricsSource;
class SymbolIcon;
class UsageBar;
struct Battery;
struct BatterySnapshot;

/// The popover's content: a "Battery" title, then each battery under its name and model
/// with its charge (and a bar), state, time to empty or to full, power draw in W and
/// health; where there are two or more, all of them as one first. "No battery found"
/// without one, "Waiting for data…" before the first snapshot.
class BatteryDetailView : public QWidget {
    Q_OBJECT
public:
    explicit BatteryDetailView(std::shared_ptr<BatteryMetricsSource> source,
                               QWidget* parent = nullptr);
    ~BatteryDetailView() override;

private:
    /// The labels of one battery's group, filled on each refresh.
    struct Group {
        QLabel* heading;
        UsageBar* bar;
        QLabel* charge;
        QLabel* state;
        QLabel* timeCaption;
        QLabel* time;
        QLabel* powerCaption;
        QLabel* power;
        QLabel* health; // null for all batteries as one
    };

    void refresh();
    /// Builds the groups again when the batteries differ from the shown.
    void arrange(const BatterySnapshot& snapshot);
    void fill(const Group& group, const Battery& battery);

    std::shared_ptr<BatteryMetricsSource> m_source;
    SymbolIcon* m_titleIcon;
    QLabel* m_waiting;
    QLabel* m_noBattery;
    QWidget* m_groupsWidget;
    QVBoxLayout* m_groupRows;
    // The name of each group shown, in order ("" for all as one): the groups stay while it does.
    std::vector<std::string> m_shownNames;
    std::vector<Group> m_groups;
};

} // namespace velto
