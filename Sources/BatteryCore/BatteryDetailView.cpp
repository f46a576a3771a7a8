/*
 * Builds the battery popover from a BatteryMetricsSource's latest snapshot: a title row, a waiting
 * label, a "no battery" label and a column of per-battery groups. The constructor lays these out
 * once and ties refresh() to the source's changes. refresh() picks which of the three states
 * shows, arrange() rebuilds the groups only when the list of batteries changes, and fill() writes
 * each group's texts, bar and colours. m_groups holds the groups in the order arrange() made them
 * (the combined group first when there are two or more batteries, then each battery), and
 * refresh() indexes them in that same order.
 */
#include "BatteryCore/BatteryDetailView.h"

#include "BatteryCore/BatteryGaugeFormat.h"
#include "BatteryCore/BatteryMenuBarView.h"
#include "BatteryCore/BatteryMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <GaugeKit/UsageBar.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {
namespace {

using namespace DetailViewParts;

// Sizes in logical pixels.
constexpr int kLineSpacing = 3;
constexpr int kGroupSpacing = 10;

// The key that decides whether the groups must be rebuilt. An empty entry stands for the combined
// group, added only with two or more batteries, followed by each battery's name and model. Because
// the model is part of each entry, a changed model counts as a change. For example, batteries BAT0
// and BAT1 give three entries, matching the three groups arrange() adds.
std::vector<std::string> namesOf(const BatterySnapshot& snapshot) {
    std::vector<std::string> names;
    if (snapshot.batteries.size() > 1) {
        names.emplace_back();
    }
    for (const Battery& battery : snapshot.batteries) {
        names.push_back(battery.name + '\n' + battery.model);
    }
    return names;
}

/// A caption on the left and a value, named @p name, on the right; the value is returned.
QLabel* line(QVBoxLayout* group, const QString& name, QLabel* caption, const QFont& font) {
    auto* row = new QWidget;
    row->setObjectName(name);
    row->setFont(font);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    caption->setObjectName(QStringLiteral("caption"));
    auto* value = new QLabel;
    value->setObjectName(QStringLiteral("value"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The caption's stretch of 1 takes the spare width, which pushes the value to the right edge.
    layout->addWidget(caption, 1, Qt::AlignVCenter);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    group->addWidget(row);
    return value;
}

} // namespace

BatteryDetailView::BatteryDetailView(std::shared_ptr<BatteryMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("battery"), kTitleIconPixels)),
      m_waiting(waitingLabel()), m_noBattery(new QLabel(BatteryGaugeFormat::noBatteryText())),
      m_groupsWidget(nullptr), m_groupRows(nullptr) {
    QVBoxLayout* layout = column(this, kRowSpacing);
    layout->addWidget(titleRow(m_titleIcon, QStringLiteral("Battery"), kTitleSpacing, font()));
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    m_waiting->setFont(body);
    layout->addWidget(m_waiting);
    m_noBattery->setObjectName(QStringLiteral("noBattery"));
    m_noBattery->setFont(body);
    layout->addWidget(m_noBattery);
    const RowGroup groups = rowGroup(QStringLiteral("batteries"), kGroupSpacing);
    m_groupsWidget = groups.widget;
    // Both must be set before refresh() below runs, since refresh() shows or hides m_groupsWidget
    // and arrange() fills m_groupRows.
    m_groupRows = groups.layout;
    layout->addWidget(m_groupsWidget);

    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    // Runs once now so the view shows the waiting, empty or current state before the source
    // reports any change.
    refresh();
}

BatteryDetailView::~BatteryDetailView() = default;

void BatteryDetailView::arrange(const BatterySnapshot& snapshot) {
    std::vector<std::string> names = namesOf(snapshot);
    // Rebuilding drops every label, so this is skipped while the same batteries are shown and
    // groups already exist.
    if (names == m_shownNames && !m_groups.empty()) {
        return;
    }
    // Deleting each row widget also deletes the labels inside it. Every pointer in m_groups then
    // dangles, which is why the vector is cleared next.
    while (QLayoutItem* item = m_groupRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_groups.clear();
    const QFont heading = sized(font(), kSmallPixels, QFont::DemiBold);
    const QFont small = sized(font(), kSmallPixels, QFont::Normal);
    const auto addGroup = [&](const Battery& battery) {
        // The combined battery has an empty name. Its group is named "all" and gets no health row,
        // so its health stays null and fill() checks for that.
        const bool all = battery.name.empty();
        const RowGroup group = rowGroup(
            all ? QStringLiteral("all") : QString::fromStdString(battery.name), kLineSpacing);
        Group labels{};
        labels.heading = new QLabel;
        labels.heading->setObjectName(QStringLiteral("heading"));
        labels.heading->setFont(heading);
        group.layout->addWidget(labels.heading);
        labels.charge = line(group.layout, QStringLiteral("charge"),
                             new QLabel(QStringLiteral("Charge")), small);
        labels.bar = new UsageBar;
        labels.bar->setObjectName(QStringLiteral("bar"));
        group.layout->addWidget(labels.bar);
        labels.state =
            line(group.layout, QStringLiteral("state"), new QLabel(QStringLiteral("State")), small);
        // These captions start empty because their text depends on the battery's state; fill()
        // sets them on each refresh.
        labels.timeCaption = new QLabel;
        labels.time = line(group.layout, QStringLiteral("time"), labels.timeCaption, small);
        labels.powerCaption = new QLabel;
        labels.power = line(group.layout, QStringLiteral("power"), labels.powerCaption, small);
        labels.health = all ? nullptr
                            : line(group.layout, QStringLiteral("health"),
                                   new QLabel(QStringLiteral("Health")), small);
        m_groupRows->addWidget(group.widget);
        m_groups.push_back(labels);
    };
    // The combined group comes first, matching namesOf()'s leading empty entry and the order
    // refresh() fills in.
    if (snapshot.batteries.size() > 1) {
        addGroup(snapshot.combined);
    }
    for (const Battery& battery : snapshot.batteries) {
        addGroup(battery);
    }
    m_shownNames = std::move(names);
}

void BatteryDetailView::fill(const Group& group, const Battery& battery) {
    const QColor primary = palette().color(QPalette::WindowText);
    group.heading->setText(BatteryGaugeFormat::heading(battery));
    group.charge->setText(BatteryGaugeFormat::percent(battery.charge));
    // Low only while discharging at or below kLowCharge. For example, 0.08 while discharging turns
    // the bar and the charge text to the critical colour, but 0.08 while charging keeps the
    // highlight tint and the primary text colour.
    const bool low = battery.state == BatteryState::Discharging &&
                     battery.charge <= BatteryMenuBarView::kLowCharge;
    const QColor tint = low ? LoadFormat::loadColor(LoadLevel::Critical, primary)
                            : palette().color(QPalette::Highlight);
    group.bar->setValue(battery.charge);
    group.bar->setTint(tint);
    setTextColor(group.charge, low ? tint : primary);
    group.state->setText(BatteryGaugeFormat::state(battery.state));
    group.timeCaption->setText(BatteryGaugeFormat::timeCaption(battery.state));
    // timeLeft() picks the time to empty or to full by state and gives NaN otherwise, which
    // duration() writes as a dash.
    group.time->setText(BatteryGaugeFormat::duration(BatteryGaugeFormat::timeLeft(battery)));
    group.powerCaption->setText(BatteryGaugeFormat::powerCaption(battery.state));
    group.power->setText(BatteryGaugeFormat::watts(battery.power));
    if (group.health) {
        group.health->setText(BatteryGaugeFormat::percent(battery.health()));
    }
}

void BatteryDetailView::refresh() {
    m_titleIcon->refresh(palette().color(QPalette::WindowText), devicePixelRatioF());
    const BatterySnapshot* snapshot =
        m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    showWaiting(m_waiting, snapshot == nullptr, *this);
    // A snapshot with zero batteries shows "No battery found" and hides the groups; arrange() is
    // reached only with at least one battery.
    const bool none = snapshot && snapshot->batteries.empty();
    m_noBattery->setVisible(none);
    setTextColor(m_noBattery, palette().color(QPalette::PlaceholderText));
    m_groupsWidget->setVisible(snapshot && !none);
    if (!snapshot || none) {
        return;
    }
    arrange(*snapshot);
    // arrange() built m_groups from this same snapshot, so the count of fill() calls here equals
    // the number of groups.
    std::size_t i = 0;
    if (snapshot->batteries.size() > 1) {
        fill(m_groups[i++], snapshot->combined);
    }
    for (const Battery& battery : snapshot->batteries) {
        fill(m_groups[i++], battery);
    }
}

} // namespace velto
