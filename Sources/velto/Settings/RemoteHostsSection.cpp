/*
 * Lets the user set the remote Prometheus server's URL and a masked bearer token, both filled from
 * SettingsStore. When a field's edit finishes, keepURL() checks the URL and stores it, and
 * keepToken() passes the token to RemoteServerToken, which answers asynchronously. One red label
 * reports either a refused URL or a token that could not be stored. The note is shown only while a
 * non-empty token lives in the settings file. m_onChange runs after each stored change.
 */
#include "Settings/RemoteHostsSection.h"

#include "Settings/RemoteServerToken.h"
#include "Settings/SettingsStore.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <VeltoPluginKit/ServerAddress.h>

namespace velto {
namespace {

// The system red the gauges draw critical figures in.
const QColor kProblemRed(255, 59, 48);

// Captions are 85% of the font size and drawn in the placeholder colour.
QLabel* captionLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    return label;
}

} // namespace

RemoteHostsSection::RemoteHostsSection(SettingsStore& settings, std::function<void()> onChange,
                                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_onChange(std::move(onChange)),
      m_url(new QLineEdit(this)), m_token(new QLineEdit(this)),
      m_problem(captionLabel({}, QStringLiteral("remoteServerProblem"), this)),
      m_note(captionLabel(QStringLiteral("No secret service is running: the token is kept in "
                                         "the settings file, readable only by you."),
                          QStringLiteral("remoteTokenNote"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    m_url->setObjectName(QStringLiteral("remoteServerURL"));
    m_url->setPlaceholderText(QStringLiteral("http://prometheus.lan:9090"));
    m_token->setObjectName(QStringLiteral("remoteServerToken"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(QStringLiteral("none"));
    form->addRow(QStringLiteral("Prometheus server"), m_url);
    form->addRow(QStringLiteral("Bearer token"), m_token);
    column->addLayout(form);
    // This clears the placeholder role set by captionLabel, so that the red WindowText set below
    // is used.
    m_problem->setForegroundRole(QPalette::NoRole);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, kProblemRed);
    m_problem->setPalette(red);
    m_problem->hide();
    column->addWidget(m_problem);
    column->addWidget(m_note);
    connect(m_url, &QLineEdit::editingFinished, this, &RemoteHostsSection::keepURL);
    connect(m_token, &QLineEdit::editingFinished, this, &RemoteHostsSection::keepToken);
    redraw();
}

RemoteHostsSection::~RemoteHostsSection() = default;

void RemoteHostsSection::redraw() {
    if (!m_url->hasFocus())
        m_url->setText(m_settings.remoteServerURL());
    if (!m_token->hasFocus())
        m_token->setText(m_settings.remoteServerToken().token());
    // The storage can switch to the settings file after a failed write, so this is evaluated on
    // every redraw.
    m_note->setVisible(m_settings.remoteServerToken().storage() ==
                           RemoteServerToken::Storage::SettingsFile &&
                       !m_settings.remoteServerToken().token().isEmpty());
}

void RemoteHostsSection::keepURL() {
    // An empty URL skips the check and is stored as empty, which clears the server.
    const QString typed = m_url->text().trimmed();
    QString problem;
    if (!typed.isEmpty()) {
        const auto checked = ServerAddress::check(typed);
        // The check yields a QString only when it refuses the address, and that text becomes the
        // message.
        if (const QString* refused = std::get_if<QString>(&checked))
            problem = *refused;
    }
    // Each URL edit resets the label, which also clears an earlier token failure.
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // A refused URL is not stored, and the field keeps what was typed.
    if (!problem.isEmpty() || typed == m_settings.remoteServerURL())
        return;
    m_settings.setRemoteServerURL(typed);
    if (m_onChange)
        m_onChange();
}

void RemoteHostsSection::keepToken() {
    const QString typed = m_token->text().trimmed();
    if (typed == m_settings.remoteServerToken().token())
        return;
    // The callback runs later, from a keychain job or the next event-loop turn, and the section
    // may have been destroyed by then.
    const QPointer<RemoteHostsSection> self(this);
    m_settings.remoteServerToken().setToken(typed, [self](bool kept) {
        if (!self)
            return;
        self->m_problem->setText(kept ? QString()
                                      : QStringLiteral("The token could not be stored."));
        self->m_problem->setVisible(!kept);
        // Redrawing refreshes the note, since a failed secret-service write moves the token to the
        // settings file.
        self->redraw();
        if (self->m_onChange)
            self->m_onChange();
    });
}

} // namespace velto
