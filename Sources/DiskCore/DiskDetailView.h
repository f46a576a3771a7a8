#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velto {

class DiskMetricsSource;
class SymbolIcon;
class UsageBar;
struct DiskSnapshot;

/// The popover's content: a "Disks" title, then each file system by its mount point with
/// its share used (in the load colour), a usage bar and its free space, then each whole
/// disk's read and write rates. A network or FUSE mount whose server does not answer
/// reads "Not responding" in the orange of the load bands. "No local file systems found" where none
/// could be measured, "Waiting for data…" before the first snapshot.
class DiskDetailView : public QWidget {
    Q_OBJECT
public:
    explicit DiskDetailView(std::shared_ptr<DiskMetricsSource> source, QWidget* parent = nullptr);
    ~DiskDetailView() override;

private:
    struct FileSystemRow {
        QLabel* share;
        UsageBar* bar;
        QLabel* free;
    };

    void refresh();
    /// Builds the rows again when the file systems or disks differ from the shown.
    void arrange(const DiskSnapshot& snapshot);

    std::shared_ptr<DiskMetricsSource> m_source;
    SymbolIcon* m_titleIcon;
    QLabel* m_waiting;
    QLabel* m_noFileSystems;
    QWidget* m_rowsWidget;
    QVBoxLayout* m_rows;
    // Mount points, those not responding, then disk names, of the rows shown.
    std::vector<std::string> m_shownKeys;
    std::vector<FileSystemRow> m_fileSystemRows;
    std::vector<QLabel*> m_notResponding;
    struct DiskRow {
        QLabel* read;
        QLabel* written;
    };
    std::vector<DiskRow> m_diskRates;
};

} // namespace velto
