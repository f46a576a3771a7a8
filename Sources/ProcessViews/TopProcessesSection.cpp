/*
 * Shows the top processes by CPU, memory or GPU and samples the process table only while the
 * widget is shown. showEvent starts sampling with an immediate walk, and the timer then calls
 * tick, which walks again. Each walk computes shares against the previous walk's samples, updates
 * m_order and m_rows, and repaints through showRows. hideEvent stops the timer and clears what was
 * read. A right-click opens a menu built from ProcessActions::offered; the chosen action is kept
 * in m_pending while the confirmation is shown. perform sends the signal through Options::send,
 * records the first successful End in m_endSent, and shows the outcome. Each walk drops m_endSent
 * entries for processes that are gone.
 */
#include "ProcessViews/TopProcessesSection.h"

#include "GaugeKit/DetailViewParts.h"
#include "GaugeKit/LoadFormat.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <VeltoPluginKit/RepeatingTimer.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <algorithm>
#include <chrono>
#include <pwd.h>
#include <unistd.h>

namespace velto {
namespace {

using namespace DetailViewParts;

// Sizes in logical pixels.
constexpr int kSectionSpacing = 4;
constexpr int kRowItemSpacing = 6;
constexpr int kValueWidth = 56;
constexpr int kUserMaxWidth = 72;
// The width the row's labels share: the section width less an inset on each side.
constexpr int kRowWidth = kWidth - 2 * kInset;
constexpr qreal kDividerAlpha = 0.15;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString lookUpUser(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to report, so 16384 bytes is used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The numeric uid is shown when the lookup fails, finds no entry, or finds an empty name.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(uid);
}

} // namespace

// currentUser defaults to the real user id of this process.
TopProcessesSection::Options::Options() : currentUser(::getuid()) {}

TopProcessesSection::TopProcessesSection(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_table(m_options.rootFolder),
      m_ticksPerSecond(static_cast<double>(::sysconf(_SC_CLK_TCK))), m_body(new QWidget),
      m_divider(divider(QFrame::Plain)), m_waiting(waitingLabel()), m_confirmation(new QWidget),
      m_question(new QLabel), m_explanation(new QLabel), m_confirm(new QPushButton),
      m_outcome(new QLabel) {
    if (m_options.processors == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        // If sysconf fails or reports no processors, 1 is assumed, so the tick budget in walk does
        // not become zero for lack of a count.
        m_options.processors = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    if (!m_options.send) {
        // The root folder is captured by value, so the default sender does not depend on the
        // options object it was built from.
        m_options.send = [root = m_options.rootFolder](pid_t pid, std::uint64_t start, int signal) {
            return ProcessSignal::send(root, pid, start, signal);
        };
    }
    setObjectName(QStringLiteral("topProcesses"));
    // Everything shown lies in the body, which the GPU list hides where it has nothing to
    // show: hiding the section itself would stop its walks.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    m_body->setObjectName(QStringLiteral("body"));
    // The GPU list starts hidden, and walk shows it once some GPU time is readable.
    m_body->setVisible(m_options.ranking != ProcessRanking::Gpu);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);

    m_divider->setObjectName(QStringLiteral("sectionDivider"));
    layout->addWidget(m_divider);
    auto* title = new QLabel(QStringLiteral("Top processes"));
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setFont(sized(font(), kSmallPixels, QFont::DemiBold));
    layout->addWidget(title);

    const QFont small = sized(font(), kSmallPixels, QFont::Normal);
    m_waiting->setFont(small);
    layout->addWidget(m_waiting);

    for (std::size_t i = 0; i < TopProcessRows::kCount; ++i) {
        // All kCount row widgets are built up front and hidden; showRows fills and shows as many
        // as there are rows.
        RowWidgets row{new QWidget, new QLabel, new QLabel, new QLabel};
        row.row->setObjectName(QStringLiteral("process%1").arg(i));
        row.row->setFont(small);
        row.row->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* rowLayout = new QHBoxLayout(row.row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(kRowItemSpacing);
        row.name->setObjectName(QStringLiteral("name"));
        // With an Ignored horizontal policy the name label can shrink below its text, leaving room
        // for the elided name that showRows sets.
        row.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row.user->setObjectName(QStringLiteral("user"));
        row.value->setObjectName(QStringLiteral("value"));
        row.value->setFixedWidth(kValueWidth);
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rowLayout->addWidget(row.name, 1, Qt::AlignVCenter);
        rowLayout->addWidget(row.user, 0, Qt::AlignVCenter);
        rowLayout->addWidget(row.value, 0, Qt::AlignVCenter);
        connect(row.row, &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint& position) {
                    // The index is captured rather than a row: openMenu reads m_rows at click
                    // time, so the menu acts on the row shown then.
                    openMenu(i, m_rowWidgets[i].row->mapToGlobal(position));
                });
        row.row->hide();
        layout->addWidget(row.row);
        m_rowWidgets.push_back(row);
    }

    // The confirmation: the question naming the process, what the action does, and
    // "Cancel" beside the action's own button.
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    auto* confirmation = new QVBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, kSectionSpacing, 0, 0);
    confirmation->setSpacing(kSectionSpacing);
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setWordWrap(true);
    m_question->setFont(sized(font(), kSmallPixels, QFont::DemiBold));
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setFont(small);
    confirmation->addWidget(m_question);
    confirmation->addWidget(m_explanation);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    confirmation->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { dismissConfirmation(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { perform(); });
    m_confirmation->hide();
    layout->addWidget(m_confirmation);

    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_outcome->setWordWrap(true);
    m_outcome->setFont(small);
    m_outcome->hide();
    layout->addWidget(m_outcome);

    // m_rows is still empty here, so this shows the waiting label, hides every row and applies the
    // palette colours.
    showRows();
}

TopProcessesSection::~TopProcessesSection() = default;

double TopProcessesSection::now() const {
    return m_options.clock ? m_options.clock() : steadySeconds();
}

double TopProcessesSection::interval() const {
    return m_options.interval ? m_options.interval() : 1.0;
}

QWidget* TopProcessesSection::rowWidget(std::size_t index) const {
    return index < m_rowWidgets.size() ? m_rowWidgets[index].row : nullptr;
}

void TopProcessesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The guard keeps a repeated show without a hide between from walking again and rescheduling
    // the timer.
    if (!m_timer) {
        startSampling();
    }
}

void TopProcessesSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopSampling();
}

void TopProcessesSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        showRows();
    }
}

void TopProcessesSection::startSampling() {
    walk();
    // The first walk happens at once; the timer then repeats at the source's period.
    m_timer = RepeatingTimer::schedule(SampledSource::period(interval()), this, [this] { tick(); });
}

void TopProcessesSection::stopSampling() {
    // Once the timer is reset, a later call to tick returns at its guard.
    m_timer.reset();
    // What was read belongs to the time it was shown: the next show starts afresh.
    m_previous.clear();
    m_previousTime.reset();
    m_order.clear();
    m_rows.clear();
    if (m_menu) {
        m_menu->close();
    }
    // Clearing m_pending makes a confirm click after a hide do nothing. m_endSent and the cached
    // user names are kept across a hide.
    m_pending.reset();
    m_confirmation->hide();
    m_outcome->hide();
    showRows();
}

void TopProcessesSection::tick() {
    // tick is public, so this guard keeps it from walking while sampling is stopped.
    if (!m_timer) {
        return;
    }
    walk();
    // A new refresh interval takes effect from the next tick.
    const double period = SampledSource::period(interval());
    // The timer is rescheduled only when the period has changed, for example when the interval
    // goes from 1 s to 2 s.
    if (m_timer && m_timer->interval() != period) {
        m_timer = RepeatingTimer::schedule(period, this, [this] { tick(); });
    }
}

void TopProcessesSection::walk() {
    const bool gpu = m_options.ranking == ProcessRanking::Gpu;
    const std::vector<ProcessSample>& samples =
        m_table.walk(gpu ? ProcessTable::GpuClients::Read : ProcessTable::GpuClients::Skip);
    const double time = now();
    std::uint64_t elapsedTicks = 0;
    std::uint64_t elapsedNanoseconds = 0;
    if (m_previousTime && time > *m_previousTime) {
        const double seconds = time - *m_previousTime;
        // Example: 1.0 s at 100 ticks per second on 8 processors gives 800 ticks, the whole
        // machine's CPU time, so a share is a fraction of the machine. Both budgets stay 0 on the
        // first walk or when the clock has not advanced.
        elapsedTicks =
            static_cast<std::uint64_t>(seconds * m_ticksPerSecond * m_options.processors);
        elapsedNanoseconds = static_cast<std::uint64_t>(seconds * 1e9);
    }
    const std::vector<ProcessShareRow> shares =
        gpu ? ProcessShare::compute(m_previous, samples, elapsedTicks, elapsedNanoseconds)
            : ProcessShare::compute(m_previous, samples, elapsedTicks);
    // This is taken before m_previousTime is set below, which would otherwise make every walk look
    // like a later one.
    const bool firstWalk = !m_previousTime.has_value();
    // Where no process's GPU time can be read, the GPU list shows nothing at all.
    m_body->setVisible(!gpu || TopProcessRows::gpuTimeReadable(samples));
    // The samples are copied to become the baseline of the next walk.
    m_previous = samples;
    m_previousTime = time;

    // "Force quit" waits for a process that is still there.
    std::erase_if(m_endSent, [&](const auto& sent) {
        return std::none_of(samples.begin(), samples.end(), [&](const ProcessSample& sample) {
            return sent.first == ProcessKey{sample.pid, sample.startTime};
        });
    });

    // A share needs two walks: the CPU and GPU lists wait for the second.
    if (m_options.ranking != ProcessRanking::Memory && firstWalk) {
        m_rows.clear();
    } else {
        // The previous order is passed in so rows can keep their places.
        m_order = TopProcessRows::order(m_options.ranking, shares, m_order);
        m_rows = TopProcessRows::rows(m_options.ranking, shares, m_order, m_options.currentUser,
                                      [this](uid_t uid) { return userName(uid); });
    }
    showRows();
}

QString TopProcessesSection::userName(uid_t uid) {
    auto found = m_userNames.find(uid);
    if (found == m_userNames.end()) {
        // Each uid is looked up once and cached for the widget's lifetime; a failed lookup is
        // cached as the number.
        found = m_userNames.emplace(uid, lookUpUser(uid)).first;
    }
    return found->second;
}

void TopProcessesSection::showRows() {
    // Colours are read from the palette on each call, so the PaletteChange handling in changeEvent
    // reapplies them.
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    showWaiting(m_waiting, m_rows.empty(), *this);
    for (std::size_t i = 0; i < m_rowWidgets.size(); ++i) {
        const RowWidgets& widgets = m_rowWidgets[i];
        if (i >= m_rows.size()) {
            widgets.row->hide();
            continue;
        }
        const TopProcessRow& row = m_rows[i];
        const QFontMetrics metrics(widgets.row->font());
        const QString user = metrics.elidedText(row.user, Qt::ElideRight, kUserMaxWidth);
        widgets.user->setText(user);
        widgets.user->setVisible(!user.isEmpty());
        setTextColor(widgets.user, secondary);
        const int userWidth =
            user.isEmpty() ? 0 : metrics.horizontalAdvance(user) + kRowItemSpacing;
        // The name gets what is left after the value, its spacing, and the elided user with its
        // own spacing. A user cell that is 40 px wide takes 46 px from the name.
        const int nameWidth = kRowWidth - kValueWidth - kRowItemSpacing - userWidth;
        widgets.name->setText(metrics.elidedText(row.name, Qt::ElideRight, nameWidth));
        // The tooltip keeps the full name even when the label shows it elided.
        widgets.row->setToolTip(QStringLiteral("%1 (process %2)").arg(row.name).arg(row.key.pid));
        widgets.value->setText(row.value);
        widgets.row->show();
    }
    QColor dividerColor = palette().color(QPalette::WindowText);
    dividerColor.setAlphaF(kDividerAlpha);
    setTextColor(m_divider, dividerColor);
    setTextColor(m_explanation, secondary);
    setTextColor(m_outcome, secondary);
}

void TopProcessesSection::openMenu(std::size_t index, const QPoint& globalPosition) {
    if (index >= m_rows.size()) {
        return;
    }
    // The row is copied because a walk may replace m_rows before a menu item is triggered; each
    // item's lambda captures this copy.
    const TopProcessRow row = m_rows[index];
    std::optional<double> endSentAt;
    // The last matching entry wins; perform adds at most one entry per key.
    for (const auto& [key, at] : m_endSent) {
        if (key == row.key) {
            endSentAt = at;
        }
    }
    const std::vector<ProcessAction> actions =
        ProcessActions::offered(row.ownProcess, endSentAt, now());
    if (actions.empty()) {
        return;
    }
    if (m_menu) {
        // The old menu was created with WA_DeleteOnClose, so closing it deletes it, and the
        // QPointer becomes null.
        m_menu->close();
    }
    // A child of the row: inside the popover, which so keeps it as its own.
    m_menu = new QMenu(m_rowWidgets[index].row);
    m_menu->setObjectName(QStringLiteral("processMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ProcessAction action : actions) {
        QAction* item = m_menu->addAction(ProcessActions::title(action));
        item->setObjectName(action == ProcessAction::ForceQuit ? QStringLiteral("forceQuit")
                                                               : QStringLiteral("end"));
        connect(item, &QAction::triggered, this, [this, action, row] { confirm(action, row); });
    }
    m_menu->popup(globalPosition);
}

void TopProcessesSection::confirm(ProcessAction action, const TopProcessRow& row) {
    // Pending copies the key and name, so perform signals the process that was confirmed even if
    // the rows change in the meantime.
    m_pending = Pending{action, row.key, row.name};
    m_question->setText(ProcessActions::question(action, row.name, row.key.pid));
    m_explanation->setText(ProcessActions::explanation(action));
    m_confirm->setText(ProcessActions::title(action));
    m_outcome->hide();
    m_confirmation->show();
    m_confirm->setFocus();
}

void TopProcessesSection::dismissConfirmation() {
    m_pending.reset();
    m_confirmation->hide();
}

void TopProcessesSection::perform() {
    if (!m_pending) {
        return;
    }
    // Copied before dismissConfirmation resets m_pending.
    const Pending pending = *m_pending;
    dismissConfirmation();
    // The start time goes along with the pid; outcome has texts for the Gone and Replaced results.
    const ProcessSignal::Result result = m_options.send(pending.key.pid, pending.key.startTime,
                                                        ProcessActions::signalOf(pending.action));
    // "Force quit" counts from the first "End process" the process received.
    if (result == ProcessSignal::Result::Sent && pending.action == ProcessAction::End &&
        std::none_of(m_endSent.begin(), m_endSent.end(),
                     [&](const auto& sent) { return sent.first == pending.key; })) {
        m_endSent.emplace_back(pending.key, now());
    }
    tell(ProcessActions::outcome(pending.action, result, pending.name));
}

void TopProcessesSection::tell(const QString& outcome) {
    m_outcome->setText(outcome);
    m_outcome->show();
}

} // namespace velto
