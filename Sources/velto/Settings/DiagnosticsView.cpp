#include "Settings/DiagnosticsView.h"

#include "Plugins/PluginLoader.h"

#include <CodeSigning/DisplayText.h>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

DiagnosticsView::DiagnosticsView(PluginLoader& loader, QWidget* parent)
    : QWidget(parent), m_loader(loader), m_noIssues(new QLabel(this)),
      m_list(new QListWidget(this)), m_retries(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_noIssues->setText(QString::fromUtf8(kNoIssuesText));
    m_noIssues->setWordWrap(true);
    m_noIssues->setForegroundRole(QPalette::PlaceholderText);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setWordWrap(true);
    layout->addWidget(m_noIssues);
    layout->addWidget(m_list);
    new QVBoxLayout(m_retries);
    m_retries->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_retries);
    m_loader.onChange(this, [this] { redraw(); });
    redraw();
}

DiagnosticsView::~DiagnosticsView() = default;

QStringList DiagnosticsView::rows() const {
    QStringList shown;
    if (m_list->isHidden())
        return shown;
    for (int i = 0; i < m_list->count(); ++i)
        shown.append(m_list->item(i)->text());
    return shown;
}

void DiagnosticsView::redraw() {
    const QStringList& messages = m_loader.diagnosticMessages();
    m_list->clear();
    m_list->addItems(messages);
    m_noIssues->setVisible(messages.isEmpty());
    m_list->setVisible(!messages.isEmpty());

    // Buttons are rebuilt from the loader's state; deleteLater, because a
    // button's own click may be what changed it.
    for (QAbstractButton* button : m_retries->findChildren<QAbstractButton*>()) {
        button->hide();
        button->setObjectName(QString());
        button->deleteLater();
    }
    const QStringList quarantined = m_loader.quarantinedBundleNames();
    for (const QString& name : quarantined) {
        auto* button = new QPushButton(
            QStringLiteral("Try %1 Again").arg(platform::DisplayText::escaped(name, 80)),
            m_retries);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, name] { m_loader.tryAgain(name); });
        m_retries->layout()->addWidget(button);
    }
    m_retries->setVisible(!quarantined.isEmpty());
}

QAbstractButton* DiagnosticsView::tryAgainButton(const QString& bundleName) const {
    for (QAbstractButton* button : m_retries->findChildren<QAbstractButton*>()) {
        if (button->objectName() == bundleName)
            return button;
    }
    return nullptr;
}

} // namespace velto
