/*
 * Builds the popover's content from the source's latest snapshot: a title, a waiting label, a
 * message line, a group of host rows and a "more not shown" line. The constructor lays these out
 * once and ties refresh() to the source's changes. refresh() chooses the message and what is
 * visible, has arrange() rebuild the host rows only when the hosts' instances or up states change,
 * then fills each row's texts and colours. m_hostRows runs index for index with snapshot.hosts,
 * and m_shownKeys records which host list those rows were built for.
 */
#include "RemoteCore/RemoteDetailView.h"

#include "RemoteCore/RemoteGaugeFormat.h"
#include "RemoteCore/RemoteMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {
namespace {

using namespace DetailViewParts;

// Space between a host's name line and its figures line, and between one host's group and the
// next.
constexpr int kLineSpacing = 2;
constexpr int kGroupSpacing = 8;

// Each host's instance and whether it is up: rows are built again when these change.
std::vector<QString> keysOf(const RemoteSnapshot& snapshot) {
    std::vector<QString> keys;
    keys.reserve(snapshot.hosts.size());
    // An up host "build:9100" gives "+build:9100" and a down one gives "-build:9100". A host going
    // down therefore changes its key, which forces a rebuild, since a down host's row has no
    // figures label.
    for (const RemoteHost& host : snapshot.hosts)
        keys.push_back((host.up ? QLatin1Char('+') : QLatin1Char('-')) + host.instance);
    return keys;
}

} // namespace

// m_rowsWidget and m_rows start null and are taken from the row group built below. Widgets made
// without a parent are reparented to this view when added to its layouts.
RemoteDetailView::RemoteDetailView(std::shared_ptr<RemoteMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("network"), kTitleIconPixels)),
      m_waiting(waitingLabel()), m_message(new QLabel), m_rowsWidget(nullptr), m_rows(nullptr),
      m_more(new QLabel) {
    QVBoxLayout* layout = column(this, kRowSpacing);
    layout->addWidget(titleRow(m_titleIcon, QStringLiteral("Remote hosts"), kTitleSpacing, font()));
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    m_waiting->setFont(body);
    layout->addWidget(m_waiting);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setFont(body);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    const RowGroup rows = rowGroup(QStringLiteral("hosts"), kGroupSpacing);
    m_rowsWidget = rows.widget;
    m_rows = rows.layout;
    layout->addWidget(m_rowsWidget);
    m_more->setObjectName(QStringLiteral("more"));
    m_more->setFont(sized(font(), kSmallPixels, QFont::Normal));
    layout->addWidget(m_more);

    // The first refresh() runs at once, so the view shows the current state before any change
    // arrives.
    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    refresh();
}

RemoteDetailView::~RemoteDetailView() = default;

// When the keys match, the existing labels are kept and refresh() only resets their texts.
// Otherwise every host group is deleted and rebuilt in snapshot order.
void RemoteDetailView::arrange(const RemoteSnapshot& snapshot) {
    std::vector<QString> keys = keysOf(snapshot);
    if (keys == m_shownKeys)
        return;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The labels this pointed at were deleted with their groups above.
    m_hostRows.clear();
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    const QFont small = sized(font(), kSmallPixels, QFont::Normal);
    for (const RemoteHost& host : snapshot.hosts) {
        const RowGroup group = rowGroup(QStringLiteral("host"), kLineSpacing);
        auto* line = new QWidget;
        line->setFont(body);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(host.instance);
        name->setObjectName(QStringLiteral("caption"));
        auto* state = new QLabel;
        state->setObjectName(host.up ? QStringLiteral("cpu") : QStringLiteral("down"));
        state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineLayout->addWidget(name, 1, Qt::AlignVCenter);
        lineLayout->addWidget(state, 0, Qt::AlignVCenter);
        group.layout->addWidget(line);
        QLabel* figures = nullptr;
        if (host.up) {
            figures = new QLabel;
            figures->setObjectName(QStringLiteral("figures"));
            figures->setFont(small);
            group.layout->addWidget(figures);
        }
        m_rows->addWidget(group.widget);
        m_hostRows.push_back({state, figures});
    }
    // The keys are stored only once the rows for them exist.
    m_shownKeys = std::move(keys);
}

void RemoteDetailView::refresh() {
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor placeholder = palette().color(QPalette::PlaceholderText);
    const QColor red = LoadFormat::loadColor(LoadLevel::Critical, primary);
    m_titleIcon->refresh(primary, devicePixelRatioF());

    // Null when there is no source or nothing has been published yet.
    const RemoteSnapshot* snapshot =
        m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    showWaiting(m_waiting, snapshot == nullptr, *this);
    QString message;
    // NotConfigured with an empty failure means no address was given, so the settings hint shows.
    // With a failure, it means a bad address, and that reason shows. Failed shows its line. An
    // answer with no hosts shows its own text.
    if (snapshot && snapshot->state == RemoteSnapshot::State::NotConfigured)
        message = snapshot->failure.isEmpty() ? RemoteGaugeFormat::notConfiguredText()
                                              : snapshot->failure;
    else if (snapshot && snapshot->state == RemoteSnapshot::State::Failed)
        message = snapshot->failure;
    else if (snapshot && snapshot->hosts.empty())
        message = QStringLiteral("The server lists no host with node metrics.");
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    setTextColor(m_message,
                 snapshot && snapshot->state == RemoteSnapshot::State::Failed ? red : placeholder);
    m_rowsWidget->setVisible(snapshot && !snapshot->hosts.empty());
    m_more->setVisible(snapshot && snapshot->hostsNotShown > 0);
    // Without a snapshot only the waiting label shows; the rows and the "more" line were hidden
    // above.
    if (!snapshot)
        return;
    m_more->setText(QStringLiteral("%1 more not shown").arg(snapshot->hostsNotShown));
    setTextColor(m_more, placeholder);
    // Run before the loop so that m_hostRows has one entry per host in this snapshot.
    arrange(*snapshot);
    for (std::size_t i = 0; i < m_hostRows.size(); ++i) {
        const RemoteHost& host = snapshot->hosts[i];
        const HostRow& row = m_hostRows[i];
        // A down host's row has no figures label, so only its state is set.
        if (!host.up) {
            row.state->setText(RemoteGaugeFormat::downText());
            setTextColor(row.state, red);
            continue;
        }
        row.state->setText(QStringLiteral("CPU ") + RemoteGaugeFormat::share(host.cpu));
        // host.cpu == host.cpu is false only for NaN, so an unknown CPU share reads in the
        // placeholder colour instead of a load colour.
        setTextColor(row.state, host.cpu == host.cpu ? LoadFormat::loadColor(
                                                           LoadFormat::loadLevel(host.cpu), primary)
                                                     : placeholder);
        row.figures->setText(QStringLiteral("Memory %1   \u2193 %2   \u2191 %3")
                                 .arg(RemoteGaugeFormat::share(host.memory),
                                      RemoteGaugeFormat::rate(host.rxBytesPerSecond),
                                      RemoteGaugeFormat::rate(host.txBytesPerSecond)));
        setTextColor(row.figures, placeholder);
    }
}

} // namespace velto
