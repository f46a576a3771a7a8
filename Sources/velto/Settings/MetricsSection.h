#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velto {

class MetricsService;
class SettingsStore;

/**
 * The settings window's section for Prometheus: "Serve readings to Prometheus", the
 * port and the address the endpoint binds, and the folder for node_exporter's textfile
 * collector with a chooser and a clear button. Edits go to the settings store, which
 * the service follows; what the service could not do (a port taken, an address it
 * cannot bind, a folder it cannot write) shows in red below, and where it serves.
 */
class MetricsSection final : public QWidget {
    Q_OBJECT
public:
    MetricsSection(SettingsStore& settings, const MetricsService* metrics,
                   QWidget* parent = nullptr);
    ~MetricsSection() override;

    QCheckBox* enabledSwitch() const { return m_enabled; }
    QSpinBox* portField() const { return m_port; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* folderField() const { return m_folder; }
    QPushButton* chooseFolderButton() const { return m_choose; }
    QPushButton* clearFolderButton() const { return m_clear; }
    /// The line saying where the readings are served, or why not.
    QLabel* statusLine() const { return m_status; }

    /// Asks for a folder; the chooser dialog unless a test replaces it.
    std::function<QString(QWidget* parent, const QString& start)> askForFolder;

private:
    void redraw();

    SettingsStore& m_settings;
    /// Null once the service is gone, at the end of velto.
    QPointer<const MetricsService> m_metrics;
    QCheckBox* m_enabled;
    QSpinBox* m_port;
    QLineEdit* m_address;
    QLineEdit* m_folder;
    QPushButton* m_choose;
    QPushButton* m_clear;
    QLabel* m_status;
};

} // namespace velto
