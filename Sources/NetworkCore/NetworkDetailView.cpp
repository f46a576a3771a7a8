/*
 * Builds the network popover from DetailViewParts pieces: a title, a waiting label, and a details
 * group holding the rate lines, the address rows, a refresh button and a nested group of
 * interfaces. The constructor creates every fixed widget once and calls redrawOnChange so that
 * changes of the source run refresh(). refresh() fills in the texts from the latest snapshot and
 * hides the details until one exists. It rebuilds the interface rows only when the ordered list of
 * names differs from the last one. rateLine and infoRow append their row to a group layout as they
 * make it, so the order of the calls fixes the order on screen.
 */
#include "NetworkCore/NetworkDetailView.h"

#include "NetworkCore/NetworkGaugeStyle.h"
#include "NetworkCore/NetworkMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <VeltoPluginKit/RateFormat.h>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {
namespace {

using namespace DetailViewParts;

// Sizes in logical pixels.
constexpr int kSpacing = 8;
constexpr int kLineSpacing = 6;
constexpr int kTextPixels = 11;
constexpr int kSmallControlPixels = 10;
constexpr int kRateIconFrame = 12;
constexpr int kRateIconPixels = 11;

QString localized(const char* key) {
    return QCoreApplication::translate("NetworkGauge", key);
}

QString rateText(double bytesPerSecond) {
    return QString::fromStdString(RateFormat::string(bytesPerSecond));
}

QString addressText(const std::optional<std::string>& address) {
    return address ? QString::fromStdString(*address) : QStringLiteral("unavailable");
}

} // namespace

NetworkDetailView::NetworkDetailView(std::shared_ptr<NetworkMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("network"), kTitleIconPixels)),
      m_waiting(waitingLabel(localized("Waiting for data\u2026"))),
      m_details(rowGroup(QStringLiteral("details"), kSpacing)),
      m_interfaces(rowGroup(QStringLiteral("interfaces"), kSpacing)) {
    // The font is set before any child is made, because rateLine and infoRow take their fonts from
    // font().
    setFont(sized(font(), kTextPixels, QFont::Normal));

    QVBoxLayout* layout = column(this, kSpacing);
    layout->addWidget(titleRow(m_titleIcon, localized("Network"), kLineSpacing, font()));
    layout->addWidget(m_waiting);

    layout->addWidget(m_details.widget);

    // The calls from here on add, in order, download, upload, a divider, local IP, public IP, the
    // button and then the interface group.
    m_download = rateLine(QStringLiteral("arrow.down"), NetworkGaugeStyle::downloadColor(),
                          QStringLiteral("Download"), QStringLiteral("download"));
    m_upload = rateLine(QStringLiteral("arrow.up"), NetworkGaugeStyle::uploadColor(),
                        QStringLiteral("Upload"), QStringLiteral("upload"));
    m_details.layout->addWidget(divider(QFrame::Sunken));
    m_localIP = infoRow(QStringLiteral("Local IP"), QStringLiteral("localIP"), m_details.widget);
    m_publicIP = infoRow(QStringLiteral("Public IP"), QStringLiteral("publicIP"), m_details.widget);

    m_refresh = new QPushButton(localized("Refresh public IP"));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setFont(sized(font(), kSmallControlPixels, QFont::Normal));
    m_refresh->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click asks the source for a public IP lookup now; with a null source it does nothing.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_source) {
            m_source->refreshPublicIPNow();
        }
    });
    m_details.layout->addWidget(m_refresh, 0, Qt::AlignLeft);

    m_details.layout->addWidget(m_interfaces.widget);

    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    refresh();
}

NetworkDetailView::~NetworkDetailView() = default;

NetworkDetailView::Line NetworkDetailView::rateLine(const QString& symbol, const QColor& color,
                                                    const QString& label, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kLineSpacing);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(kRateIconFrame, kRateIconFrame);
    icon->setAlignment(Qt::AlignCenter);
    // The arrow pixmap uses the ratio at construction; refresh() does not draw it again, unlike
    // the title icon.
    icon->setPixmap(SystemSymbol::pixmap(symbol, kRateIconPixels, color, devicePixelRatioF()));
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("label"));
    auto* value = new QLabel;
    value->setObjectName(QStringLiteral("value"));
    value->setFont(NetworkGaugeStyle::rateFont(font(), kTextPixels, QFont::Normal));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addStretch();
    layout->addWidget(value, 0, Qt::AlignVCenter);
    m_details.layout->addWidget(row);
    return {row, value};
}

NetworkDetailView::Line NetworkDetailView::infoRow(const QString& label, const QString& name,
                                                   QWidget* parent) {
    const InfoRow row =
        DetailViewParts::infoRow(name, label, QStringLiteral("label"), kLineSpacing);
    row.row->setParent(parent);
    // Captions take the placeholder colour, which sets them apart from the values.
    setTextColor(row.caption, palette().color(QPalette::PlaceholderText));
    row.value->setFont(NetworkGaugeStyle::rateFont(font(), kTextPixels, QFont::Normal));
    row.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Rows with the details widget as parent go into its layout; any other parent is taken to be
    // the interface group.
    if (parent == m_details.widget) {
        m_details.layout->addWidget(row.row);
    } else {
        m_interfaces.layout->addWidget(row.row);
    }
    return {row.row, row.value};
}

void NetworkDetailView::refresh() {
    m_titleIcon->refresh(palette().color(QPalette::WindowText), devicePixelRatioF());

    const NetworkSnapshot* snapshot =
        m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    showWaiting(m_waiting, snapshot == nullptr, *this);
    m_details.widget->setVisible(snapshot != nullptr);
    if (!snapshot) {
        return;
    }

    m_download.value->setText(rateText(snapshot->rxBytesPerSec));
    m_upload.value->setText(rateText(snapshot->txBytesPerSec));
    m_localIP.value->setText(addressText(snapshot->localIPv4));
    // The refresh button is shown only while lookups are on.
    const bool lookupOn = m_source->publicIPLookupEnabled();
    m_publicIP.value->setText(lookupOn ? addressText(snapshot->publicIP)
                                       : QStringLiteral("lookup off"));
    m_refresh->setVisible(lookupOn);

    // std::map keeps the names in plain byte order, which for interface names (ASCII)
    // is character order: "eth10" before "eth2". Rows are rebuilt only when the set of
    // names changes.
    std::vector<std::string> names;
    names.reserve(snapshot->perInterface.size());
    for (const auto& entry : snapshot->perInterface) {
        names.push_back(entry.first);
    }
    // The whole ordered list is compared, so an added, removed or renamed interface rebuilds every
    // row. A steady set such as {eth0, wlan0} on two ticks only updates the texts.
    if (names != m_interfaceNames) {
        for (const Line& line : m_interfaceRows) {
            // Deleting the row widget takes it out of its layout and frees its labels with it.
            delete line.row;
        }
        m_interfaceRows.clear();
        for (const std::string& name : names) {
            Line line = infoRow(QString::fromStdString(name),
                                QStringLiteral("interface:") + QString::fromStdString(name),
                                m_interfaces.widget);
            m_interfaceRows.push_back(line);
        }
        m_interfaceNames = std::move(names);
    }
    // Rows match map entries by position, because the rows were built from the same iteration
    // order of perInterface.
    std::size_t index = 0;
    for (const auto& entry : snapshot->perInterface) {
        m_interfaceRows[index++].value->setText(rateText(entry.second.total()));
    }
    // With no interfaces the group is hidden, so no empty section stays under the button.
    m_interfaces.widget->setVisible(!m_interfaceRows.empty());
}

} // namespace velto
