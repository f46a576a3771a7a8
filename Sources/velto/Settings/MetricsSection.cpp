/*
 * Builds the Prometheus form, with a switch, a port, an address and a read-only textfile folder
 * with choose and clear buttons, plus a status line. Controls only write to SettingsStore.
 * redraw() reads the store back into them and composes the status from the MetricsService, and it
 * runs on every store change and every statusChanged. While redraw() sets a control, its signal is
 * blocked or the control is skipped if focused, so showing a value never writes it back.
 */
#include "Settings/MetricsSection.h"

#include "Metrics/MetricsService.h"
#include "Settings/SettingsStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velto {

namespace {

// Translations are looked up under the context "MetricsSection".
QString localized(const char* text) {
    return QCoreApplication::translate("MetricsSection", text);
}

} // namespace

MetricsSection::MetricsSection(SettingsStore& settings, const MetricsService* metrics,
                               QWidget* parent)
    : QWidget(parent), m_settings(settings), m_metrics(metrics),
      m_enabled(new QCheckBox(localized("Serve readings to Prometheus"), this)),
      m_port(new QSpinBox(this)), m_address(new QLineEdit(this)), m_folder(new QLineEdit(this)),
      m_choose(new QPushButton(localized("Choose\u2026"), this)),
      m_clear(new QPushButton(localized("Clear"), this)), m_status(new QLabel(this)) {
    // This is the default chooser; it can be replaced any time before the Choose button is
    // clicked.
    askForFolder = [](QWidget* owner, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, localized("Textfile Folder"), start);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_enabled);

    auto* form = new QFormLayout;
    // Values outside 1 to 65535 cannot be entered.
    m_port->setRange(1, 65535);
    m_port->setAccessibleName(localized("Port"));
    m_address->setAccessibleName(localized("Address"));
    m_address->setPlaceholderText(QStringLiteral("127.0.0.1"));
    form->addRow(localized("Port:"), m_port);
    form->addRow(localized("Address:"), m_address);
    // The folder changes only through Choose and Clear.
    m_folder->setReadOnly(true);
    m_folder->setPlaceholderText(localized("No textfile"));
    m_folder->setAccessibleName(localized("Textfile folder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_choose);
    folderRow->addWidget(m_clear);
    form->addRow(localized("Textfile folder:"), folderRow);
    layout->addLayout(form);

    m_status->setObjectName(QStringLiteral("metricsStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    layout->addStretch();

    connect(m_enabled, &QCheckBox::toggled, this,
            [this](bool enabled) { m_settings.setMetricsEnabled(enabled); });
    // editingFinished fires on Return and on losing focus, so an unchanged value is not written
    // again.
    connect(m_port, &QSpinBox::editingFinished, this, [this] {
        if (m_port->value() != m_settings.metricsPort())
            m_settings.setMetricsPort(m_port->value());
    });
    // Surrounding spaces alone do not count as an edit, because the comparison uses the trimmed
    // text.
    connect(m_address, &QLineEdit::editingFinished, this, [this] {
        if (m_address->text().trimmed() != m_settings.metricsAddress())
            m_settings.setMetricsAddress(m_address->text());
    });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const QString folder = askForFolder(this, m_settings.metricsTextfileDirectory());
        // An empty result means the dialog was cancelled, and the stored folder stays.
        if (!folder.isEmpty())
            m_settings.setMetricsTextfileDirectory(folder);
    });
    connect(m_clear, &QPushButton::clicked, this,
            [this] { m_settings.setMetricsTextfileDirectory(QString()); });
    m_settings.onChange(this, [this] { redraw(); });
    if (m_metrics)
        connect(m_metrics.data(), &MetricsService::statusChanged, this, [this] { redraw(); });
    redraw();
}

MetricsSection::~MetricsSection() = default;

void MetricsSection::redraw() {
    const bool enabled = m_settings.metricsEnabled();
    {
        // Without the blocker, setChecked would emit toggled and write the value back to the
        // store.
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setChecked(enabled);
    }
    // A focused field is left alone, so a redraw during an edit does not overwrite what the user
    // is typing.
    if (!m_port->hasFocus()) {
        const QSignalBlocker quiet(m_port);
        m_port->setValue(m_settings.metricsPort());
    }
    if (!m_address->hasFocus())
        m_address->setText(m_settings.metricsAddress());
    const QString folder = m_settings.metricsTextfileDirectory();
    m_folder->setText(folder);
    m_clear->setEnabled(!folder.isEmpty());

    QStringList problems;
    QString serving;
    // m_metrics is a QPointer; once the service is gone, only the settings are shown.
    if (m_metrics) {
        if (!m_metrics->listenProblem().isEmpty())
            problems.append(m_metrics->listenProblem());
        if (!m_metrics->textfileProblem().isEmpty())
            problems.append(m_metrics->textfileProblem());
        if (m_metrics->isServing())
            serving =
                localized("Serving http://%1:%2/metrics")
                    .arg(m_settings.metricsAddress().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + m_settings.metricsAddress() + QLatin1Char(']')
                             : m_settings.metricsAddress())
                    .arg(m_metrics->port());
    }
    QPalette palette = m_status->palette();
    // Problems take precedence over the serving line and are shown one per line.
    if (!problems.isEmpty()) {
        m_status->setText(problems.join(QLatin1Char('\n')));
        palette.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    } else {
        m_status->setText(serving);
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    }
    m_status->setPalette(palette);
    // With nothing to report, for example while disabled, the line is hidden.
    m_status->setVisible(!m_status->text().isEmpty());
}

} // namespace velto
