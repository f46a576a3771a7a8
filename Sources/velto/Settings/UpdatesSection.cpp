/*
 * Builds the updates rows of the settings form and keeps them in step with UpdateControls. Button
 * clicks and toggle changes go to the controls. Every change the controls announce triggers a full
 * redraw, which reads the controls and the Info dictionary.
 */
#include "Settings/UpdatesSection.h"

#include "Settings/UpdateControls.h"
#include "Settings/VersionLine.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <Session/MainBundle.h>

namespace velto {

UpdatesSection::UpdatesSection(UpdateControls& controls, QWidget* parent)
    : QWidget(parent), m_controls(controls),
      m_check(new QPushButton(QStringLiteral("Check for Updates\u2026"), this)),
      m_automatic(new QCheckBox(QStringLiteral("Automatically check for updates"), this)),
      m_version(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    layout->addWidget(m_automatic);
    layout->addWidget(m_version);
    m_version->setForegroundRole(QPalette::PlaceholderText);

    connect(m_check, &QPushButton::clicked, this, [this] { m_controls.checkForUpdates(); });
    connect(m_automatic, &QCheckBox::toggled, this,
            [this](bool enabled) { m_controls.setAutomaticallyChecks(enabled); });
    // Hooked up before the first redraw, so every later change reaches the rows; the redraw call
    // below then draws the starting values.
    m_controls.onChange(this, [this] { redraw(); });
    redraw();
}

UpdatesSection::~UpdatesSection() = default;

void UpdatesSection::redraw() {
    m_check->setEnabled(m_controls.canCheckForUpdates());
    {
        // Blocking signals stops setChecked from firing toggled, which would write the same
        // preference back to the updater and notify observers once more.
        const QSignalBlocker quiet(m_automatic);
        m_automatic->setChecked(m_controls.automaticallyChecks());
    }
    // An empty dictionary is passed as absent, so both version parts then read "?".
    const QJsonObject info = platform::MainBundle::infoDictionary();
    m_version->setText(
        VersionLine::text(info.isEmpty() ? std::nullopt : std::optional<QJsonObject>(info)));
}

} // namespace velto
