/*
 * Builds the settings window's tabbed content. Each control writes through the SettingsStore, and
 * any store change triggers redraw(), which re-reads every value. Redraws set the switches with
 * signals blocked, so showing a value never writes it back. Widget switches are kept in the same
 * order as the widget list, and redraw() pairs them by index. The optional callback runs after
 * changes that affect the menu bar.
 */
#include "Settings/SettingsView.h"

#include "Settings/AlertsView.h"
#include "Settings/DiagnosticsView.h"
#include "Settings/MetricsSection.h"
#include "Settings/RemoteHostsSection.h"
#include "Settings/SettingsRules.h"
#include "Settings/SettingsStore.h"
#include "Settings/UpdatesSection.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <Session/Application.h>
#include <algorithm>
#include <cmath>

namespace velto {

namespace {

/// A localisable text: the translation when one is installed, else the text itself.
QString localized(const char* text) {
    // The translation context is "SettingsView" for every string in this file.
    return QCoreApplication::translate("SettingsView", text);
}

void setCheckedQuietly(QCheckBox* box, bool checked) {
    // Blocking toggled keeps a redraw from storing the value again and re-running the callback.
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

} // namespace

SettingsView::SettingsView(SettingsStore& settings, WidgetList widgets, PluginLoader& loader,
                           UpdateControls* updateControls, std::function<void()> onToggle,
                           QWidget* parent)
    : QTabWidget(parent), m_settings(settings), m_widgets(std::move(widgets)),
      m_onToggle(std::move(onToggle)) {
    // Tabs are added in the order Settings, Alerts, Diagnostics; showMetrics later inserts
    // Prometheus before Diagnostics.
    addTab(makeSettingsTab(updateControls), localized("Settings"));
    m_alerts = new AlertsView(m_settings, m_widgets, m_onToggle, this);
    addTab(m_alerts, localized("Alerts"));
    m_diagnostics = new DiagnosticsView(loader, this);
    addTab(m_diagnostics, localized("Diagnostics"));
    // Subscribing before the first redraw means any later store change, including one from another
    // process, refreshes every control.
    m_settings.onChange(this, [this] { redraw(); });
    redraw();
}

SettingsView::~SettingsView() = default;

QString SettingsView::refreshLabel(double seconds) {
    return SettingsRules::refreshLabel(seconds);
}

// Examples: 1.0 up gives 1.5; 5.0 up stays 5.0; 7.0 down gives 6.5, clamped to 5.0; 0.2 up gives
// 0.7. A non-finite value comes back unchanged, so step() writes nothing.
double SettingsView::steppedInterval(double current, int direction) {
    if (!std::isfinite(current))
        return current;
    const double next = current + (direction > 0 ? kIntervalStep : -kIntervalStep);
    // At a bound the step does nothing; a value beyond the bounds moves inside them.
    if (direction > 0 && current >= kMaximumInterval)
        return current;
    if (direction < 0 && current <= kMinimumInterval)
        return current;
    return std::clamp(next, kMinimumInterval, kMaximumInterval);
}

void SettingsView::showMetrics(const MetricsService& metrics) {
    // Further calls return early, so the tab and the tick costs are added once.
    if (m_metricsSection)
        return;
    m_metricsSection = new MetricsSection(m_settings, &metrics, this);
    insertTab(indexOf(m_diagnostics), m_metricsSection, localized("Prometheus"));
    m_diagnostics->showTickCosts(metrics);
}

// Switches are found by the object name set to the widget id when they were made.
QCheckBox* SettingsView::widgetSwitch(const QString& id) const {
    const auto found = std::find_if(m_widgetSwitches.begin(), m_widgetSwitches.end(),
                                    [&](const QCheckBox* box) { return box->objectName() == id; });
    return found == m_widgetSwitches.end() ? nullptr : *found;
}

QWidget* SettingsView::makeSettingsTab(UpdateControls* updateControls) {
    auto* tab = new QWidget(this);
    auto* form = new QVBoxLayout(tab);
    form->setAlignment(Qt::AlignTop);

    for (const auto& widget : m_widgets) {
        auto* box = new QCheckBox(widget->displayName(), tab);
        const QString id = widget->id();
        box->setObjectName(id);
        // The id is captured by value, so each switch writes its own widget's key.
        connect(box, &QCheckBox::toggled, this, [this, id](bool enabled) {
            m_settings.setEnabled(enabled, id);
            if (m_onToggle)
                m_onToggle();
        });
        m_widgetSwitches.push_back(box);
        form->addWidget(box);
    }

    auto* stepper = new QHBoxLayout;
    m_refreshLabel = new QLabel(tab);
    m_decrease = new QToolButton(tab);
    // The Unicode minus sign shows as the label, and the accessible name gives screen readers a
    // plain word.
    m_decrease->setText(QStringLiteral("\u2212"));
    m_decrease->setAccessibleName(QStringLiteral("Decrement"));
    m_increase = new QToolButton(tab);
    m_increase->setText(QStringLiteral("+"));
    m_increase->setAccessibleName(QStringLiteral("Increment"));
    stepper->addWidget(m_refreshLabel);
    stepper->addStretch();
    stepper->addWidget(m_decrease);
    stepper->addWidget(m_increase);
    form->addLayout(stepper);
    connect(m_decrease, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_increase, &QToolButton::clicked, this, [this] { step(+1); });

    m_launchAtLogin = new QCheckBox(localized("Launch at login"), tab);
    // Unlike the other switches, this one does not run the callback.
    connect(m_launchAtLogin, &QCheckBox::toggled, this,
            [this](bool enabled) { m_settings.setLaunchAtLoginEnabled(enabled); });
    form->addWidget(m_launchAtLogin);

    m_publicIP = new QCheckBox(localized("Look up public IP"), tab);
    connect(m_publicIP, &QCheckBox::toggled, this, [this](bool enabled) {
        m_settings.setPublicIPLookupEnabled(enabled);
        if (m_onToggle)
            m_onToggle();
    });
    form->addWidget(m_publicIP);

    m_compact = new QCheckBox(localized("Compact menu bar"), tab);
    connect(m_compact, &QCheckBox::toggled, this, [this](bool enabled) {
        m_settings.setCompactMenuBar(enabled);
        if (m_onToggle)
            m_onToggle();
    });
    form->addWidget(m_compact);

    auto* help = new QLabel(
        localized("One tightly spaced item. Turns on by itself only if velto's own bar runs "
                  "out of room on a built-in screen and no external display is connected."),
        tab);
    help->setObjectName(QStringLiteral("compactHelp"));
    help->setWordWrap(true);
    help->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = help->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    help->setFont(caption);
    form->addWidget(help);

    // The server rows appear only when a widget with the id "remote" is in the list; otherwise
    // m_remoteHosts stays null.
    if (std::any_of(m_widgets.begin(), m_widgets.end(),
                    [](const auto& widget) { return widget->id() == QLatin1String("remote"); })) {
        m_remoteHosts = new RemoteHostsSection(m_settings, m_onToggle, tab);
        form->addWidget(m_remoteHosts);
    }

    if (updateControls)
        form->addWidget(new UpdatesSection(*updateControls, tab));

    auto* quit = new QPushButton(localized("Quit velto"), tab);
    connect(quit, &QPushButton::clicked, this, [] { platform::Application::terminate(0); });
    form->addWidget(quit, 0, Qt::AlignLeft);
    return tab;
}

// Reads the interval from the store each time, not from the label, and skips both the write and
// the callback when the step changes nothing.
void SettingsView::step(int direction) {
    const double current = m_settings.refreshInterval();
    const double next = steppedInterval(current, direction);
    if (next == current)
        return;
    m_settings.setRefreshInterval(next);
    if (m_onToggle)
        m_onToggle();
}

void SettingsView::redraw() {
    // Index i of the switches matches index i of m_widgets because makeSettingsTab pushed them in
    // that order.
    for (std::size_t i = 0; i < m_widgetSwitches.size(); ++i)
        setCheckedQuietly(m_widgetSwitches[i], m_settings.isEnabled(m_widgets[i]->id()));
    const double interval = m_settings.refreshInterval();
    m_refreshLabel->setText(refreshLabel(interval));
    // A stored 10 leaves minus enabled and plus disabled; one minus press moves it to 5.0.
    m_decrease->setEnabled(interval > kMinimumInterval);
    m_increase->setEnabled(interval < kMaximumInterval);
    setCheckedQuietly(m_launchAtLogin, m_settings.launchAtLoginEnabled());
    setCheckedQuietly(m_publicIP, m_settings.publicIPLookupEnabled());
    setCheckedQuietly(m_compact, m_settings.compactMenuBar());
    if (m_remoteHosts)
        m_remoteHosts->redraw();
    m_alerts->redraw();
}

} // namespace velto
