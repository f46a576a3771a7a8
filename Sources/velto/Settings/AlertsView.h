#pragma once

#include "Alerts/AlertDefaults.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <VeltoPluginKit/VeltoWidget.h>
#include <functional>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace velto {

class SettingsStore;

/**
 * The settings window's "Alerts" tab: the master switch "Notify me when a reading stays
 * high", then a row per reading of @p widgets that has an alert rule, with the rule's
 * switch, its warning and critical thresholds (in percent of the reading's scale, or
 * in °C) and how long the reading must stay beyond them. Every control reads the store
 * afresh and writes through it; @p onToggle runs after each change.
 *
 * Gauges hand their readings only after their first sample, so the rows are gathered
 * again each time the tab is shown, and when refreshReadings() is called.
 */
class AlertsView final : public QWidget {
    Q_OBJECT
public:
    AlertsView(SettingsStore& settings, WidgetList widgets, std::function<void()> onToggle,
               QWidget* parent = nullptr);
    ~AlertsView() override;

    /// Shows every control as the store now reads.
    void redraw();
    /// Gathers the widgets' readings again and rebuilds the rows if the rules changed.
    void refreshReadings();

    QCheckBox* notifySwitch() const { return m_notify; }
    /// The reading keys with a row, in row order.
    QStringList ruleKeys() const;
    /// The controls of @p readingKey's row, or null.
    QCheckBox* ruleSwitch(const QString& readingKey) const;
    QDoubleSpinBox* warningBox(const QString& readingKey) const;
    QDoubleSpinBox* criticalBox(const QString& readingKey) const;
    QSpinBox* durationBox(const QString& readingKey) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QString key;
        AlertDefaults::ReadingShape shape;
        /// Reading units per unit shown: a hundredth of the scale for percent, 1 for °C.
        double perShown = 1.0;
        QCheckBox* enabled = nullptr;
        QDoubleSpinBox* warning = nullptr;
        QDoubleSpinBox* critical = nullptr;
        QSpinBox* duration = nullptr;
    };
    struct Candidate {
        QString label;
        AlertDefaults::ReadingShape shape;
    };

    std::vector<Candidate> gatherReadings() const;
    void rebuildRows(const std::vector<Candidate>& readings);
    void addRow(const Candidate& reading);
    const Row* rowOf(const QString& readingKey) const;
    void warningEdited(const Row& row, double shown);
    void criticalEdited(const Row& row, double shown);
    void changed();

    SettingsStore& m_settings;
    WidgetList m_widgets;
    std::function<void()> m_onToggle;
    QCheckBox* m_notify = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_table = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<Row> m_rows;
};

} // namespace velto
