#pragma once

#include <QWidget>
#include <cstdint>

class QAbstractButton;
class QLabel;
class QListWidget;

namespace velto {

class MetricsService;
class PluginLoader;

/**
 * The settings window's "Diagnostics" tab: why each skipped plug-in bundle was
 * not loaded, one row per message in the loader's order, or one sentence when
 * there is nothing to report. Follows the loader while it is shown.
 *
 * A bundle held back because it stopped velto the last time it ran gets a
 * "Try Again" button below the list, which lifts the quarantine and loads it.
 */
class DiagnosticsView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kNoIssuesText =
        "No issues \u2014 every plugin found loaded successfully.";

    explicit DiagnosticsView(PluginLoader& loader, QWidget* parent = nullptr);
    ~DiagnosticsView() override;

    /// The rows shown now, top to bottom; empty while the sentence is shown.
    QStringList rows() const;
    /// The "Try Again" button of the quarantined bundle @p bundleName, or null.
    QAbstractButton* tryAgainButton(const QString& bundleName) const;

    /// Lists each loaded plug-in with the CPU time its ticks took over the last minute,
    /// as @p metrics samples it, below the diagnostics; follows it while shown.
    void showTickCosts(const MetricsService& metrics);
    /// The rows of that list, top to bottom: "<bundle>: <time>".
    QStringList tickCostRows() const;
    /// @p nanoseconds of CPU time for people: "0 ms", "0.42 ms", "12.3 ms", "1.25 s".
    static QString tickCostText(std::int64_t nanoseconds);

private:
    void redraw();
    void redrawTickCosts();

    PluginLoader& m_loader;
    QLabel* m_noIssues;
    QListWidget* m_list;
    QWidget* m_retries;
    const MetricsService* m_metrics = nullptr;
    QLabel* m_tickCosts = nullptr;
};

} // namespace velto
