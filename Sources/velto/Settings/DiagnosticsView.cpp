/*
 * Shows the plug-in loader's diagnostic messages as a list, or a placeholder sentence when there
 * are none, with one retry button per quarantined bundle below. redraw() rebuilds all of that from
 * the loader on every loader change. showTickCosts() can later append a bold title and a
 * plain-text label fed by a MetricsService, redrawn on each tickCostsChanged. Retry buttons carry
 * their bundle name as object name, which is how tryAgainButton() finds them.
 */
#include "Settings/DiagnosticsView.h"

#include "Metrics/MetricsService.h"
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
    // The layout installs itself on m_retries, so redraw() can reach it through
    // m_retries->layout().
    new QVBoxLayout(m_retries);
    m_retries->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_retries);
    // The call below fills the view before the loader reports any change.
    m_loader.onChange(this, [this] { redraw(); });
    redraw();
}

DiagnosticsView::~DiagnosticsView() = default;

QStringList DiagnosticsView::rows() const {
    QStringList shown;
    // The list is hidden while the placeholder sentence is shown, and the result is then empty.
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
        // deleteLater leaves the button a child of m_retries until the event loop runs. Clearing
        // its name stops tryAgainButton() from returning a button that is about to go, even if it
        // has the same bundle name as a new one.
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
        // The name is captured by value, so a click retries that bundle whatever the loader's list
        // holds by then.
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

void DiagnosticsView::showTickCosts(const MetricsService& metrics) {
    // Only the first call takes effect; later services are ignored.
    if (m_metrics)
        return;
    m_metrics = &metrics;
    auto* title = new QLabel(QStringLiteral("Plug-in tick CPU time over the last minute"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_tickCosts = new QLabel(this);
    m_tickCosts->setObjectName(QStringLiteral("tickCosts"));
    m_tickCosts->setTextFormat(Qt::PlainText);
    m_tickCosts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This is the constructor's QVBoxLayout, so the title and the label go below the retry
    // buttons.
    layout()->addWidget(title);
    layout()->addWidget(m_tickCosts);
    connect(m_metrics, &MetricsService::tickCostsChanged, this, [this] { redrawTickCosts(); });
    // Stops redrawTickCosts() from reading a service that has been destroyed.
    connect(m_metrics, &QObject::destroyed, this, [this] { m_metrics = nullptr; });
    redrawTickCosts();
}

QStringList DiagnosticsView::tickCostRows() const {
    if (!m_tickCosts || m_tickCosts->text().isEmpty())
        return {};
    return m_tickCosts->text().split(QLatin1Char('\n'));
}

QString DiagnosticsView::tickCostText(std::int64_t nanoseconds) {
    if (nanoseconds <= 0)
        return QStringLiteral("0 ms");
    const double ms = static_cast<double>(nanoseconds) / 1e6;
    // Examples: 420000 ns is 0.42 ms, giving "0.42 ms"; 12345678 ns gives "12.3 ms"; 1250000000 ns
    // is 1250 ms, giving "1.25 s". Zero or negative input gives "0 ms".
    if (ms >= 1000.0)
        return QString::number(ms / 1000.0, 'f', 2) + QStringLiteral(" s");
    if (ms >= 10.0)
        return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
    return QString::number(ms, 'f', 2) + QStringLiteral(" ms");
}

void DiagnosticsView::redrawTickCosts() {
    if (!m_metrics || !m_tickCosts)
        return;
    QStringList rows;
    for (const auto& [name, nanoseconds] : m_metrics->lastMinuteTickNanoseconds())
        rows.append(platform::DisplayText::escaped(name, 80) + QStringLiteral(": ") +
                    tickCostText(nanoseconds));
    // With no entries the label holds this sentence, which tickCostRows() then returns as its
    // single row.
    m_tickCosts->setText(rows.isEmpty() ? QStringLiteral("No plug-in loaded.")
                                        : rows.join(QLatin1Char('\n')));
}

} // namespace velto
