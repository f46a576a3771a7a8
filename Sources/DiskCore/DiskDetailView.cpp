/*
 * Shows the disk source's latest snapshot: measured file systems with usage bars, mounts that do
 * not respond, and a table of whole-disk read and write rates. refresh() runs on every source
 * change. It first calls arrange(), which rebuilds every row only when the list of mount points
 * and disk names changes, and then writes texts and colours into the widgets arrange() recorded.
 * The recorded rows follow snapshot order, so refresh() can index the snapshot's vectors by the
 * same positions.
 */
#include "DiskCore/DiskDetailView.h"

#include "DiskCore/DiskGaugeFormat.h"
#include "DiskCore/DiskMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <GaugeKit/UsageBar.h>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {
namespace {

using namespace DetailViewParts;

// Spacing between lines inside one file system's group and between table rows.
constexpr int kLineSpacing = 3;
// Spacing between groups and between the table's columns.
constexpr int kGroupSpacing = 10;

// The empty separators make a mount that moves between the two lists change the keys even when its
// name stays: {"/", "", "", "sda"} differs from {"", "/", "", "sda"}.
std::vector<std::string> keysOf(const DiskSnapshot& snapshot) {
    std::vector<std::string> keys;
    for (const MountSpace& fileSystem : snapshot.fileSystems) {
        keys.push_back(fileSystem.mount.mountPoint);
    }
    keys.emplace_back(); // between the measured and those not responding
    for (const Mount& mount : snapshot.notResponding) {
        keys.push_back(mount.mountPoint);
    }
    keys.emplace_back(); // between the file systems and the disks
    for (const DiskRate& disk : snapshot.disks) {
        keys.push_back(disk.name);
    }
    return keys;
}

// A caption on the left and @p value on the right.
QWidget* captionRow(const QString& caption, QLabel* value, const QFont& font) {
    // The caption's stretch of 1 pushes the value to the right edge; both labels take the row's
    // font.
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

// The rows widget and layout are set in the body, once rowGroup has built them.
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

    // Refreshing at once shows the waiting text, or an existing snapshot, before any change
    // arrives.
    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    refresh();
}

DiskDetailView::~DiskDetailView() = default;

void DiskDetailView::arrange(const DiskSnapshot& snapshot) {
    std::vector<std::string> keys = keysOf(snapshot);
    // Unchanged keys keep the existing widgets, and refresh() only updates their texts.
    if (keys == m_shownKeys) {
        return;
    }
    // Taking item 0 repeatedly empties the layout; deleting each widget deletes its labels and
    // bars, so the recorded pointers are cleared right after.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_fileSystemRows.clear();
    m_notResponding.clear();
    m_diskRates.clear();
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    const QFont small = sized(font(), kSmallPixels, QFont::Normal);
    // Each group holds a caption row with the share, a bar and a free-space line, and is recorded
    // in the order of snapshot.fileSystems.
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
    for (const Mount& mount : snapshot.notResponding) {
        auto* state = new QLabel(DiskGaugeFormat::notRespondingText());
        state->setObjectName(QStringLiteral("notResponding"));
        QWidget* row = captionRow(QString::fromStdString(mount.mountPoint), state, body);
        row->setObjectName(QStringLiteral("fileSystem"));
        m_rows->addWidget(row);
        m_notResponding.push_back(state);
    }
    // With no disks, neither the divider nor the table is added.
    if (!snapshot.disks.empty()) {
        // A table: the disk's name, then its read and write rates under their headings,
        // so that long names and rates never run into each other.
        auto* table = new QWidget;
        table->setObjectName(QStringLiteral("disks"));
        table->setFont(small);
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(kGroupSpacing);
        grid->setVerticalSpacing(kLineSpacing);
        // Column 0 takes the spare width, so the two rate columns stay at the right.
        grid->setColumnStretch(0, 1);
        // Disk names in column 0 align left, and rates and headings align right.
        const auto cell = [&](const QString& text, const QString& name, int row, int column) {
            auto* label = new QLabel(text);
            label->setObjectName(name);
            label->setAlignment((column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            grid->addWidget(label, row, column);
            return label;
        };
        cell(QStringLiteral("Read"), QStringLiteral("heading"), 0, 1);
        cell(QStringLiteral("Write"), QStringLiteral("heading"), 0, 2);
        // Row 0 holds the headings, so the disks start at row 1.
        int row = 1;
        for (const DiskRate& disk : snapshot.disks) {
            cell(QString::fromStdString(disk.name), QStringLiteral("caption"), row, 0);
            m_diskRates.push_back({cell({}, QStringLiteral("read"), row, 1),
                                   cell({}, QStringLiteral("written"), row, 2)});
            ++row;
        }
        m_rows->addWidget(divider(QFrame::Sunken));
        m_rows->addWidget(table);
    }
    // The keys are stored only after building, so the next snapshot with the same mounts and disks
    // skips the rebuild.
    m_shownKeys = std::move(keys);
}

void DiskDetailView::refresh() {
    const QColor primary = palette().color(QPalette::WindowText);
    m_titleIcon->refresh(primary, devicePixelRatioF());

    const DiskSnapshot* snapshot = m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    showWaiting(m_waiting, snapshot == nullptr, *this);
    // Shown only when a snapshot exists and lists neither measured nor unresponsive mounts.
    m_noFileSystems->setVisible(snapshot && snapshot->fileSystems.empty() &&
                                snapshot->notResponding.empty());
    setTextColor(m_noFileSystems, palette().color(QPalette::PlaceholderText));
    m_rowsWidget->setVisible(snapshot != nullptr);
    if (!snapshot) {
        return;
    }
    arrange(*snapshot);
    const QColor placeholder = palette().color(QPalette::PlaceholderText);
    // Since the keys include each mount point, the recorded rows match snapshot.fileSystems one to
    // one here.
    for (std::size_t i = 0; i < m_fileSystemRows.size(); ++i) {
        const DiskSpace& space = snapshot->fileSystems[i].space;
        const FileSystemRow& row = m_fileSystemRows[i];
        const QColor color = LoadFormat::loadColor(LoadFormat::loadLevel(space.usedRatio), primary);
        // trimmed() drops any padding around the percentage text in this right-aligned label.
        row.share->setText(LoadFormat::percent(space.usedRatio).trimmed());
        setTextColor(row.share, color);
        row.bar->setValue(space.usedRatio);
        row.bar->setTint(color);
        row.free->setText(DiskGaugeFormat::freeOf(space.availableBytes, space.totalBytes));
        setTextColor(row.free, placeholder);
    }
    for (QLabel* state : m_notResponding) {
        // Not-responding labels take the colour of the Elevated load level.
        setTextColor(state, LoadFormat::loadColor(LoadLevel::Elevated, primary));
    }
    // m_diskRates was built from snapshot.disks in the same order, so position i is the same disk.
    for (std::size_t i = 0; i < m_diskRates.size(); ++i) {
        const DiskRate& disk = snapshot->disks[i];
        m_diskRates[i].read->setText(DiskGaugeFormat::rate(disk.readBytesPerSecond));
        m_diskRates[i].written->setText(DiskGaugeFormat::rate(disk.writtenBytesPerSecond));
    }
}

} // namespace velto
