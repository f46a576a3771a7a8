#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velto {

class RemoteMetricsSource;
class SymbolIcon;
struct RemoteSnapshot;

/// The popover's content: a "Remote hosts" title, then each host by its instance with
/// its CPU share (in the load colour) and below it its memory share and network rates;
/// a host that is down reads "Down" in red instead. Above the hosts, in red, the
/// failure of the last refresh; without a server, how to give one; "Waiting for data…"
/// before the first snapshot.
class RemoteDetailView : public QWidget {
    Q_OBJECT
public:
    explicit RemoteDetailView(std::shared_ptr<RemoteMetricsSource> source,
                              QWidget* parent = nullptr);
    ~RemoteDetailView() override;

private:
    struct HostRow {
        QLabel* state; ///< the CPU share, or "Down"
        QLabel* figures;
    };

    void refresh();
    void arrange(const RemoteSnapshot& snapshot);

    std::shared_ptr<RemoteMetricsSource> m_source;
    SymbolIcon* m_titleIcon;
    QLabel* m_waiting;
    QLabel* m_message;
    QWidget* m_rowsWidget;
    QVBoxLayout* m_rows;
    QLabel* m_more;
    std::vector<QString> m_shownKeys;
    std::vector<HostRow> m_hostRows;
};

} // namespace velto
