#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QListWidget;

namespace velto {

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

private:
    void redraw();

    PluginLoader& m_loader;
    QLabel* m_noIssues;
    QListWidget* m_list;
    QWidget* m_retries;
};

} // namespace velto
