/*
 * A settings page with one row per reading that has a default alert rule: a switch, a warning box,
 * a critical box and a duration box. Rows come from the widgets' own readings and are rebuilt only
 * when the keys, scales or maxima change, which is checked each time the page is shown. Every edit
 * is written straight to SettingsStore and then reported through the onToggle callback. redraw
 * reads the merged rules back from the store and sets the controls with their signals blocked.
 * Threshold boxes show whole percent of the range, or °C, and perShown converts between shown and
 * stored units.
 */
#include "Settings/AlertsView.h"

#include "Plugins/WidgetReadings.h"
#include "Readings/ReadingHistory.h"
#include "Settings/AlertSettings.h"
#include "Settings/SettingsRules.h"
#include "Settings/SettingsStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace velto {

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("AlertsView", text);
}

template <typename Control, typename Value> void setQuietly(Control* control, Value value) {
    // Signals are blocked so that filling in a control does not write back to the store or call
    // changed().
    const QSignalBlocker quiet(control);
    if constexpr (std::is_same_v<Control, QCheckBox>)
        control->setChecked(value);
    else
        control->setValue(value);
}

QDoubleSpinBox* thresholdBox(const AlertSettings::ThresholdRange& range, double perShown,
                             bool celsius, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(0);
    // The range is given in shown units. A ratio from 0 to 1 with perShown 0.01 becomes 0 to 100
    // %.
    box->setRange(range.low / perShown, range.high / perShown);
    // Every threshold that is not a temperature is shown as a percent of its range.
    box->setSuffix(celsius ? QStringLiteral(" °C") : QStringLiteral(" %"));
    // Written when the person is done typing, not at every digit on the way.
    box->setKeyboardTracking(false);
    return box;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The placeholder colour gives captions a muted look.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

AlertsView::AlertsView(SettingsStore& settings, WidgetList widgets, std::function<void()> onToggle,
                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_widgets(std::move(widgets)),
      m_onToggle(std::move(onToggle)) {
    auto* form = new QVBoxLayout(this);
    form->setAlignment(Qt::AlignTop);
    m_notify = new QCheckBox(localized("Notify me when a reading stays high"), this);
    connect(m_notify, &QCheckBox::toggled, this, [this](bool notify) {
        m_settings.setAlertsNotify(notify);
        changed();
    });
    form->addWidget(m_notify);
    m_empty = caption(localized("No reading has an alert yet."), this);
    m_empty->setObjectName(QStringLiteral("noAlerts"));
    form->addWidget(m_empty);
    // A machine with many sensors and disks has many rules; they scroll rather than
    // grow the window past the screen.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("alertRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form->addWidget(m_scroll, 1);
    // Rows are built once here. Later changes to the readings are picked up by showEvent.
    rebuildRows(gatherReadings());
}

AlertsView::~AlertsView() = default;

std::vector<AlertsView::Candidate> AlertsView::gatherReadings() const {
    std::vector<Candidate> found;
    for (const auto& widget : m_widgets) {
        // A null widget, or one without readings, adds no rows.
        const ReadingList* readings = widget ? WidgetReadings::of(*widget) : nullptr;
        if (!readings)
            continue;
        for (const Reading& reading : *readings) {
            // Like the history, a widget speaks only for readings under its own id.
            if (!ReadingHistory::isOwnedBy(reading.key, widget->id()))
                continue;
            AlertDefaults::ReadingShape shape = AlertSettings::shapeOf(reading);
            // When widgets share a key, the first one found wins, label included.
            const bool seen = std::any_of(found.begin(), found.end(), [&](const Candidate& c) {
                return c.shape.key == shape.key;
            });
            // Only readings that have a default rule get a row.
            if (!seen && !AlertDefaults::ruleFor(shape, true).key.empty())
                found.push_back({reading.label, std::move(shape)});
        }
    }
    return found;
}

void AlertsView::refreshReadings() {
    const std::vector<Candidate> readings = gatherReadings();
    // Compares in order and by length. Maxima that are both NaN count as equal, since NaN never
    // equals itself.
    const bool same = std::equal(
        readings.begin(), readings.end(), m_rows.begin(), m_rows.end(),
        [](const Candidate& reading, const Row& row) {
            return reading.shape.key == row.shape.key && reading.shape.scale == row.shape.scale &&
                   (reading.shape.maximum == row.shape.maximum ||
                    (std::isnan(reading.shape.maximum) && std::isnan(row.shape.maximum)));
        });
    if (!same)
        rebuildRows(readings);
}

void AlertsView::rebuildRows(const std::vector<Candidate>& readings) {
    m_rows.clear();
    // Made without a parent; the scroll area takes ownership of it below.
    m_table = new QWidget;
    auto* grid = new QGridLayout(m_table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setAlignment(Qt::AlignTop);
    // The header sits at grid row 0. Column 0 stays empty there, above the switches.
    grid->addWidget(caption(localized("Warning"), m_table), 0, 1);
    grid->addWidget(caption(localized("Critical"), m_table), 0, 2);
    grid->addWidget(caption(localized("For"), m_table), 0, 3);
    m_rows.reserve(readings.size());
    for (const Candidate& reading : readings)
        addRow(reading);
    // Replaces (and deletes) the table of the readings before.
    m_scroll->setWidget(m_table);
    // As wide as the rows, so that only a long list scrolls, and only up and down.
    m_scroll->setMinimumWidth(m_table->sizeHint().width() +
                              m_scroll->verticalScrollBar()->sizeHint().width());
    m_scroll->setVisible(!m_rows.empty());
    m_empty->setVisible(m_rows.empty());
    // Fills the newly made controls from the store.
    redraw();
}

void AlertsView::addRow(const Candidate& reading) {
    auto* grid = static_cast<QGridLayout*>(m_table->layout());
    // With the header in row 0, the first reading goes to row 1, the next to row 2, and so on.
    const int line = grid->rowCount();
    Row row;
    row.key = QString::fromStdString(reading.shape.key);
    row.shape = reading.shape;
    const bool celsius = reading.shape.scale == AlertDefaults::Scale::Celsius;
    const AlertSettings::ThresholdRange range = AlertSettings::thresholdRange(reading.shape);
    // For example, a ratio gives 1/100 = 0.01, so a shown 80 % means 0.8. A disk of maximum 500 GB
    // gives 5 GB per shown percent, and °C is taken as it is.
    row.perShown = celsius ? 1.0 : range.high / 100.0;

    // Both the object name and the tool tip carry the reading key.
    row.enabled = new QCheckBox(reading.label, m_table);
    row.enabled->setObjectName(row.key);
    row.enabled->setToolTip(row.key);
    row.warning = thresholdBox(range, row.perShown, celsius, m_table);
    row.critical = thresholdBox(range, row.perShown, celsius, m_table);
    // At its lowest the critical box means no critical level.
    row.critical->setSpecialValueText(localized("Off"));
    row.duration = new QSpinBox(m_table);
    // From 1 s to one day, the same bounds merged() accepts.
    row.duration->setRange(static_cast<int>(AlertSettings::kShortestDuration),
                           static_cast<int>(AlertSettings::kLongestDuration));
    row.duration->setSuffix(QStringLiteral(" s"));
    row.duration->setKeyboardTracking(false);
    grid->addWidget(row.enabled, line, 0);
    grid->addWidget(row.warning, line, 1);
    grid->addWidget(row.critical, line, 2);
    grid->addWidget(row.duration, line, 3);

    // m_rows is cleared and refilled on every rebuild, so the handlers hold the key and look up
    // the row at each edit instead of keeping a pointer to it.
    const QString key = row.key;
    connect(row.enabled, &QCheckBox::toggled, this, [this, key](bool enabled) {
        m_settings.setAlertEnabled(key, enabled);
        changed();
    });
    connect(row.warning, &QDoubleSpinBox::valueChanged, this, [this, key](double shown) {
        if (const Row* found = rowOf(key))
            warningEdited(*found, shown);
    });
    connect(row.critical, &QDoubleSpinBox::valueChanged, this, [this, key](double shown) {
        if (const Row* found = rowOf(key))
            criticalEdited(*found, shown);
    });
    connect(row.duration, &QSpinBox::valueChanged, this, [this, key](int seconds) {
        m_settings.setAlertDuration(key, seconds);
        changed();
    });
    m_rows.push_back(row);
}

QStringList AlertsView::ruleKeys() const {
    QStringList keys;
    for (const Row& row : m_rows)
        keys.append(row.key);
    return keys;
}

QCheckBox* AlertsView::ruleSwitch(const QString& readingKey) const {
    const Row* row = rowOf(readingKey);
    return row ? row->enabled : nullptr;
}

QDoubleSpinBox* AlertsView::warningBox(const QString& readingKey) const {
    const Row* row = rowOf(readingKey);
    return row ? row->warning : nullptr;
}

QDoubleSpinBox* AlertsView::criticalBox(const QString& readingKey) const {
    const Row* row = rowOf(readingKey);
    return row ? row->critical : nullptr;
}

QSpinBox* AlertsView::durationBox(const QString& readingKey) const {
    const Row* row = rowOf(readingKey);
    return row ? row->duration : nullptr;
}

const AlertsView::Row* AlertsView::rowOf(const QString& readingKey) const {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [&](const Row& row) { return row.key == readingKey; });
    // Null when no row has the key.
    return found == m_rows.end() ? nullptr : &*found;
}

void AlertsView::warningEdited(const Row& row, double shown) {
    // The rule is read before the new warning is written, so it still holds the critical threshold
    // in force.
    const AlertRule rule = m_settings.alertRule(row.shape);
    const double warning = shown * row.perShown;
    // A warning moved past the critical threshold takes it along, one step further, or
    // turns it off where there is no room left; the pair never reads as out of order.
    if (!std::isnan(rule.critical) &&
        !AlertRules::isBeyond(rule.critical, warning, rule.direction)) {
        const double step = rule.direction == AlertDirection::Above ? 1.0 : -1.0;
        const double next = shown + step;
        const bool room = next > row.critical->minimum() && next <= row.critical->maximum();
        m_settings.setAlertCritical(row.key, room ? next * row.perShown : AlertRule::kNone);
    }
    m_settings.setAlertWarning(row.key, warning);
    changed();
}

void AlertsView::criticalEdited(const Row& row, double shown) {
    // At the minimum the box reads "Off", so there is no critical level and the warning is left as
    // it is.
    if (shown <= row.critical->minimum()) {
        m_settings.setAlertCritical(row.key, AlertRule::kNone);
        changed();
        return;
    }
    const AlertRule rule = m_settings.alertRule(row.shape);
    const double critical = shown * row.perShown;
    // A critical threshold moved past the warning one pushes it back by a step.
    if (!AlertRules::isBeyond(critical, rule.warning, rule.direction)) {
        const double step = rule.direction == AlertDirection::Above ? -1.0 : 1.0;
        const double next =
            std::clamp(shown + step, row.warning->minimum(), row.warning->maximum());
        // When clamping leaves the warning not short of the critical, nothing is stored, and
        // redraw puts the boxes back to the stored rule.
        if (!AlertRules::isBeyond(shown, next, rule.direction)) {
            redraw();
            return;
        }
        m_settings.setAlertWarning(row.key, next * row.perShown);
    }
    m_settings.setAlertCritical(row.key, critical);
    changed();
}

void AlertsView::changed() {
    // The callback is optional.
    if (m_onToggle)
        m_onToggle();
}

void AlertsView::redraw() {
    const bool notify = m_settings.alertsNotify();
    setQuietly(m_notify, notify);
    for (const Row& row : m_rows) {
        const AlertRule rule = m_settings.alertRule(row.shape);
        const AlertSettings::StoredAlert stored = m_settings.storedAlert(row.key);
        // The switch shows the row's own stored switch, not rule.enabled, which also folds in the
        // master switch.
        setQuietly(row.enabled, SettingsRules::objectAsBool(stored.enabled, true));
        setQuietly(row.warning, rule.warning / row.perShown);
        // No critical level shows as the minimum, which the box displays as "Off".
        setQuietly(row.critical, std::isnan(rule.critical) ? row.critical->minimum()
                                                           : rule.critical / row.perShown);
        // The integer box gets the duration rounded to whole seconds.
        setQuietly(row.duration, static_cast<int>(std::lround(rule.duration)));
        // Every row control is enabled only while the master notify switch is on.
        for (QWidget* control :
             {static_cast<QWidget*>(row.enabled), static_cast<QWidget*>(row.warning),
              static_cast<QWidget*>(row.critical), static_cast<QWidget*>(row.duration)})
            control->setEnabled(notify);
    }
}

void AlertsView::showEvent(QShowEvent* event) {
    // Rows are checked before showing, so readings that appeared, vanished or changed shape since
    // the last show get matching rows.
    refreshReadings();
    QWidget::showEvent(event);
}

} // namespace velto
