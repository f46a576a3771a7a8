#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace velto {

class SettingsStore;

/**
 * The settings form's rows for the remote hosts widget: the Prometheus server's address
 * (http or https; anything else is refused with a line saying why and not stored) and
 * its bearer token, masked. Each is kept when the user leaves the field or presses
 * Return; @p onChange then runs, so that the widget is handed them. Where no secret
 * service runs, a note says that the token lives in the settings file, readable by the
 * user only.
 */
class RemoteHostsSection : public QWidget {
    Q_OBJECT
public:
    RemoteHostsSection(SettingsStore& settings, std::function<void()> onChange,
                       QWidget* parent = nullptr);
    ~RemoteHostsSection() override;

    QLineEdit* urlField() const { return m_url; }
    QLineEdit* tokenField() const { return m_token; }
    QLabel* problemLabel() const { return m_problem; }
    QLabel* storageNote() const { return m_note; }

    /// Shows what the store holds now.
    void redraw();

private:
    void keepURL();
    void keepToken();

    SettingsStore& m_settings;
    std::function<void()> m_onChange;
    QLineEdit* m_url;
    QLineEdit* m_token;
    QLabel* m_problem;
    QLabel* m_note;
};

} // namespace velto
