#include "DiskCore/DiskDetailView.h"

#include "DiskCore/DiskGaugeFormat.h"
#include "DiskCore/DiskMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <GaugeKit/UsageBar.h>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {
namespace {

using namespace DetailViewParts;

constexpr int kLineSpacing = 3;
constexpr int kGroupSpacing = 10;

std::vector<std::string> keysOf(const DiskSnapshot& snapshot) {
    std::vector<std::string> keys;
    for (const MountSpace& fileSystem : snapshot.fileSystems) {
        keys.push_back(fileSystem.mount.mountPoint);
    }
    keys.emplace_back(); // between the file systems and the disks
    for (const DiskRate& disk : snapshot.disks) {
        keys.push_back(disk.name);
    }
    return keys;
}

// A caption on the left and @p value on the right.
QWidget* captionRow(const QString& caption, QLabel* value, const QFont& font) {
    auto* row = new QWidget;
    row->setFont(font);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("caption"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

DiskDetailView::DiskDetailView(std::shared_ptr<DiskMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("internaldrive"), kTitleIconPixels)),
      m_waiting(waitingLabel()), m_noFileSystems(new QLabel(DiskGaugeFormat::noFileSystemsText())),
      m_rowsWidget(nullptr), m_rows(nullptr) {
    QVBoxLayout* layout = column(this, kRowSpacing);
    layout->addWidget(titleRow(m_titleIcon, QStringLiteral("Disks"), kTitleSpacing, font()));
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    m_waiting->setFont(body);
    layout->addWidget(m_waiting);
    m_noFileSystems->setObjectName(QStringLiteral("noFileSystems"));
    m_noFileSystems->setFont(body);
    layout->addWidget(m_noFileSystems);
    const RowGroup rows = rowGroup(QStringLiteral("rows"), kGroupSpacing);
    m_rowsWidget = rows.widget;
    m_rows = rows.layout;
    layout->addWidget(m_rowsWidget);

    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    refresh();
}

DiskDetailView::~DiskDetailView() = default;

void DiskDetailView::arrange(const DiskSnapshot& snapshot) {
    std::vector<std::string> keys = keysOf(snapshot);
    if (keys == m_shownKeys) {
        return;
    }
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_fileSystemRows.clear();
    m_diskRates.clear();
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    const QFont small = sized(font(), kSmallPixels, QFont::Normal);
    for (const MountSpace& fileSystem : snapshot.fileSystems) {
        const RowGroup group = rowGroup(QStringLiteral("fileSystem"), kLineSpacing);
        auto* share = new QLabel;
        share->setObjectName(QStringLiteral("share"));
        group.layout->addWidget(
            captionRow(QString::fromStdString(fileSystem.mount.mountPoint), share, body));
        auto* bar = new UsageBar;
        group.layout->addWidget(bar);
        auto* free = new QLabel;
        free->setObjectName(QStringLiteral("free"));
        free->setFont(small);
        group.layout->addWidget(free);
        m_rows->addWidget(group.widget);
        m_fileSystemRows.push_back({share, bar, free});
    }
    if (!snapshot.disks.empty()) {
        const RowGroup group = rowGroup(QStringLiteral("disks"), kLineSpacing);
        for (const DiskRate& disk : snapshot.disks) {
            auto* rates = new QLabel;
            rates->setObjectName(QStringLiteral("rates"));
            QWidget* row = captionRow(QString::fromStdString(disk.name), rates, small);
            row->setObjectName(QString::fromStdString(disk.name));
            group.layout->addWidget(row);
            m_diskRates.push_back(rates);
        }
        m_rows->addWidget(divider(QFrame::Sunken));
        m_rows->addWidget(group.widget);
    }
    m_shownKeys = std::move(keys);
}

void DiskDetailView::refresh() {
    const QColor primary = palette().color(QPalette::WindowText);
    m_titleIcon->refresh(primary, devicePixelRatioF());

    const DiskSnapshot* snapshot = m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    showWaiting(m_waiting, snapshot == nullptr, *this);
    m_noFileSystems->setVisible(snapshot && snapshot->fileSystems.empty());
    setTextColor(m_noFileSystems, palette().color(QPalette::PlaceholderText));
    m_rowsWidget->setVisible(snapshot != nullptr);
    if (!snapshot) {
        return;
    }
    arrange(*snapshot);
    const QColor placeholder = palette().color(QPalette::PlaceholderText);
    for (std::size_t i = 0; i < m_fileSystemRows.size(); ++i) {
        const DiskSpace& space = snapshot->fileSystems[i].space;
        const FileSystemRow& row = m_fileSystemRows[i];
        const QColor color = LoadFormat::loadColor(LoadFormat::loadLevel(space.usedRatio), primary);
        row.share->setText(LoadFormat::percent(space.usedRatio).trimmed());
        setTextColor(row.share, color);
        row.bar->setValue(space.usedRatio);
        row.bar->setTint(color);
        row.free->setText(DiskGaugeFormat::freeOf(space.availableBytes, space.totalBytes));
        setTextColor(row.free, placeholder);
    }
    for (std::size_t i = 0; i < m_diskRates.size(); ++i) {
        const DiskRate& disk = snapshot->disks[i];
        m_diskRates[i]->setText(
            DiskGaugeFormat::readWrite(disk.readBytesPerSecond, disk.writtenBytesPerSecond));
    }
}

} // namespace velto
