#pragma once

#include "GaugeKit/RootFolder.h"
#include "ProcessCore/ProcessSignal.h"
#include "ProcessCore/ProcessTable.h"
#include "ProcessViews/ProcessActions.h"
#include "ProcessViews/TopProcessRows.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;

class QPushButton;

namespace velto {

class RepeatingTimer;

/**
 * "Top processes": the five processes using the most CPU, memory or GPU, below a gauge's
 * detail view. It walks /proc only while it is shown: the first walk when it is shown,
 * then one each refresh interval on a timer of its own, which stops when it is hidden.
 * Rows keep their place while the order barely changes. The GPU list shows only where
 * some process's GPU time can be read (DRM clients whose fdinfo counts engine time).
 *
 * A right-click on a row of one's own process offers "End process" and, once that was
 * sent and the process is still there 5 seconds later, "Force quit"; each is confirmed
 * inside the section, since a window of its own would close the popover around it.
 * A process that has ended, or whose id now names another process, is never signalled.
 */
class TopProcessesSection : public QWidget {
    Q_OBJECT
public:
    using Sender =
        std::function<ProcessSignal::Result(pid_t pid, std::uint64_t startTime, int signal)>;

    struct Options {
        ProcessRanking ranking = ProcessRanking::Cpu;
        /// Where proc/ is read, and signals are checked.
        std::string rootFolder{kSystemRootFolder};
        /// The refresh interval in seconds, asked on each show and each tick; 1 s if empty.
        std::function<double()> interval;
        /// Monotonic seconds, for the shares and the Force quit delay; a steady clock if empty.
        std::function<double()> clock;
        /// Whose processes are one's own.
        uid_t currentUser;
        /// Processors online (a share is of the whole machine); 0 asks the system.
        unsigned processors = 0;
        /// How signals are sent; ProcessSignal::send under rootFolder if empty.
        Sender send;

        Options();
    };

    explicit TopProcessesSection(Options options, QWidget* parent = nullptr);
    ~TopProcessesSection() override;

    /// The rows shown now.
    const std::vector<TopProcessRow>& rows() const { return m_rows; }
    /// Whether the walk's timer runs.
    bool isSampling() const { return m_timer != nullptr; }
    /// Files under proc/<pid> opened so far.
    std::size_t filesOpened() const { return m_table.filesOpened(); }
    /// The row widget of row @p index, which a right-click on opens its menu.
    QWidget* rowWidget(std::size_t index) const;
    /// The menu open now, if any.
    QMenu* menu() const { return m_menu; }
    /// One walk now, as the timer takes it; nothing while not shown.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct RowWidgets {
        QWidget* row;
        QLabel* name;
        QLabel* user;
        QLabel* value;
    };
    struct Pending {
        ProcessAction action;
        ProcessKey key;
        QString name;
    };

    void startSampling();
    void stopSampling();
    void walk();
    void showRows();
    void openMenu(std::size_t index, const QPoint& globalPosition);
    void confirm(ProcessAction action, const TopProcessRow& row);
    void perform();
    void dismissConfirmation();
    void tell(const QString& outcome);
    QString userName(uid_t uid);
    double now() const;
    double interval() const;

    Options m_options;
    ProcessTable m_table;
    std::unique_ptr<RepeatingTimer> m_timer;
    std::vector<ProcessSample> m_previous;
    std::optional<double> m_previousTime;
    std::vector<ProcessKey> m_order;
    std::vector<TopProcessRow> m_rows;
    /// When "End process" was sent to each process still listed.
    std::vector<std::pair<ProcessKey, double>> m_endSent;
    std::map<uid_t, QString> m_userNames;
    std::optional<Pending> m_pending;
    double m_ticksPerSecond;

    QWidget* m_body;
    QFrame* m_divider;
    QLabel* m_waiting;
    std::vector<RowWidgets> m_rowWidgets;
    QPointer<QMenu> m_menu;
    QWidget* m_confirmation;
    QLabel* m_question;
    QLabel* m_explanation;
    QPushButton* m_confirm;
    QLabel* m_outcome;
};

/// The options of a section below the detail view of a gauge whose source is @p source
/// (a SampledMetricsSource with rootFolder()): it reads under the source's root folder
/// and walks at the interval the source runs at. @p source may be null.
template <typename Source>
TopProcessesSection::Options sectionOptions(const std::shared_ptr<Source>& source,
                                            ProcessRanking ranking) {
    TopProcessesSection::Options options;
    options.ranking = ranking;
    if (source) {
        options.rootFolder = source->rootFolder();
    }
    options.interval = [weak = std::weak_ptr<Source>(source)] {
        const std::shared_ptr<Source> running = weak.lock();
        return running ? running->interval().value_or(1.0) : 1.0;
    };
    return options;
}

} // namespace velto
