/*
 * Drives the Alerts tab of the settings view as a person would, clicking check marks and typing
 * into spin boxes, and checks what ends up in the user defaults and on screen. Each test builds a
 * SettingsView over a SettingsStore and PluginLoader that share one defaults object, with reading
 * gauges as its widgets. It then reads back stored keys such as alert.<key>.warning. A row appears
 * for each reading that has a default rule and sits under its widget's id, greyed out until the
 * master notify switch is on. Typed thresholds are kept in order against each other, and edits
 * made in the store redraw the rows.
 */
#include "Settings/AlertsView.h"

#include "Plugins/PluginLoader.h"
#include "Readings/ReadingGauges.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// 16 GiB in bytes; percentages typed for memory are stored as shares of this, so 85 gives 0.85 ×
// kMemory bytes.
constexpr double kMemory = 16.0 * 1024 * 1024 * 1024;

// The value is fixed at 0.5; the rows depend on the key, label, unit and maximum.
Reading reading(const char* key, const char* label, ReadingUnit unit, double maximum) {
    return test::reading(key, label, 0.5, unit, maximum);
}

// Three gauges with five readings; only cpu.total, ram.used and the package temperature are
// expected to get rows.
WidgetList gauges() {
    return {test::readingGauge("cpu", {reading("cpu.total", "CPU", ReadingUnit::Ratio, 1.0),
                                       reading("cpu.core.0", "Core 1", ReadingUnit::Ratio, 1.0)}),
            test::readingGauge("ram", {reading("ram.used", "Memory", ReadingUnit::Bytes, kMemory),
                                       reading("ram.free", "Free", ReadingUnit::Bytes, kMemory)}),
            test::readingGauge("sensors", {reading("sensors.coretemp.package", "Package",
                                                   ReadingUnit::DegreesCelsius, 100.0)})};
}

/// Clicks @p box's check mark, where a person would.
void click(QCheckBox* box) {
    // initFrom gives the option this box's rectangle and style state, so subElementRect finds the
    // indicator where this box draws it.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, mark.center());
}

/// Types @p text into @p box as a person would: select what is there, type, press Enter.
void type(QAbstractSpinBox* box, const QString& text) {
    // Focus first, so the key events reach the box.
    box->setFocus();
    // Ctrl+A selects what is there, so the typed digits replace it rather than join it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    // Return commits the edit in one go; the tests expect one write for the whole number, not one
    // per digit.
    QTest::keyClick(box, Qt::Key_Return);
}

class AlertsViewTest : public testing::Test {
protected:
    // Opens the view on its second tab, Alerts, shown and active so typed keys reach it; every
    // call of the callback bumps toggles.
    std::unique_ptr<SettingsView> makeWindow(WidgetList widgets) {
        auto view = std::make_unique<SettingsView>(settings, std::move(widgets), loader, nullptr,
                                                   [this] { ++toggles; });
        view->setCurrentIndex(1);
        view->resize(520, 300);
        view->show();
        view->activateWindow();
        settle();
        return view;
    }
    // A short wait lets queued events and redraws run before checking.
    static void settle() { QTest::qWait(20); }
    QJsonValue stored(const char* key) const {
        // An absent key reads as Undefined, which equals no stored value.
        return defaults.value(QString::fromLatin1(key)).value_or(QJsonValue::Undefined);
    }

    platform::UserDefaults defaults{QStringLiteral("org.velto.alerts-view")};
    // The store and the loader share these defaults, so what the view writes can be read back
    // through stored().
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    int toggles = 0;
};

} // namespace

TEST_F(AlertsViewTest, TheTabListsTheReadingsWithARuleBehindTheMasterSwitch) {
    const auto window = makeWindow(gauges());
    // Alerts sits between Settings and Diagnostics, at the index makeWindow opens.
    EXPECT_EQ(window->tabText(0), QStringLiteral("Settings"));
    EXPECT_EQ(window->tabText(1), QStringLiteral("Alerts"));
    EXPECT_EQ(window->tabText(2), QStringLiteral("Diagnostics"));
    AlertsView& alerts = *window->alertsView();
    EXPECT_THAT(alerts.ruleKeys(),
                testing::ElementsAre("cpu.total", "ram.used", "sensors.coretemp.package"));
    EXPECT_EQ(alerts.notifySwitch()->text(), QStringLiteral("Notify me when a reading stays high"));

    // Off at first: the rows show the defaults, greyed out.
    EXPECT_FALSE(alerts.notifySwitch()->isChecked());
    QDoubleSpinBox* memory = alerts.warningBox(QStringLiteral("ram.used"));
    EXPECT_FALSE(memory->isEnabled());
    // Memory is stored in bytes but shown as a share of its maximum.
    EXPECT_EQ(memory->text(), QStringLiteral("90 %"));
    // The default CPU rule has only a warning level, so its critical box reads Off.
    EXPECT_EQ(alerts.criticalBox(QStringLiteral("cpu.total"))->text(), QStringLiteral("Off"));
    EXPECT_EQ(alerts.warningBox(QStringLiteral("sensors.coretemp.package"))->text(),
              QStringLiteral("95 °C"));
    // CPU waits 120 by default.
    EXPECT_EQ(alerts.durationBox(QStringLiteral("cpu.total"))->value(), 120);

    // Turning the master switch on writes alerts.notify, calls the callback once and enables the
    // rows.
    click(alerts.notifySwitch());
    settle();
    EXPECT_EQ(stored("alerts.notify"), QJsonValue(true));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(memory->isEnabled());

    // A rule's own switch writes alert.<key>.enabled, and the rule the store gives reads back
    // disabled.
    click(alerts.ruleSwitch(QStringLiteral("cpu.total")));
    EXPECT_EQ(stored("alert.cpu.total.enabled"), QJsonValue(false));
    EXPECT_EQ(toggles, 2);
    const AlertDefaults::ReadingShape cpu{"cpu.total", AlertDefaults::Scale::Ratio, 1.0};
    EXPECT_FALSE(settings.alertRule(cpu).enabled);
}

TEST_F(AlertsViewTest, AWidgetListsOnlyTheReadingsUnderItsOwnId) {
    // A widget with the id impostor offers cpu.total, a key outside its own id.
    WidgetList widgets{test::readingGauge(
        "impostor", {reading("cpu.total", "Fake CPU", ReadingUnit::Ratio, 1.0),
                     reading("impostor.gpu.utilization", "GPU", ReadingUnit::Ratio, 1.0)})};
    for (const auto& gauge : gauges())
        widgets.push_back(gauge);
    const auto window = makeWindow(widgets);
    AlertsView& alerts = *window->alertsView();
    EXPECT_THAT(alerts.ruleKeys(),
                testing::ElementsAre("cpu.total", "ram.used", "sensors.coretemp.package"));
    // The cpu.total row keeps the real widget's label, not the impostor's.
    EXPECT_EQ(alerts.ruleSwitch(QStringLiteral("cpu.total"))->text(), QStringLiteral("CPU"));
}

TEST_F(AlertsViewTest, TypedThresholdsAndDurationsAreStoredInTheReadingsUnit) {
    // The master switch is on before the window is built, so the boxes can be typed into.
    settings.setAlertsNotify(true);
    const auto window = makeWindow(gauges());
    AlertsView& alerts = *window->alertsView();
    const QString memory = QStringLiteral("ram.used");

    type(alerts.warningBox(memory), QStringLiteral("85"));
    EXPECT_DOUBLE_EQ(stored("alert.ram.used.warning").toDouble(), 0.85 * kMemory);
    EXPECT_EQ(toggles, 1) << "one write and one call, not one per digit typed";

    // A critical threshold typed below the warning pushes the warning down a step.
    type(alerts.criticalBox(memory), QStringLiteral("80"));
    settle();
    EXPECT_DOUBLE_EQ(stored("alert.ram.used.critical").toDouble(), 0.80 * kMemory);
    // A critical of 80% pushes the warning to 79%, one percent below it.
    EXPECT_DOUBLE_EQ(stored("alert.ram.used.warning").toDouble(), 0.79 * kMemory);
    EXPECT_EQ(alerts.warningBox(memory)->text(), QStringLiteral("79 %"));

    // The CPU rule has no critical level until one is typed; a warning typed past it
    // takes it along.
    const QString cpu = QStringLiteral("cpu.total");
    // The critical typed for CPU is stored as a share, 0.95.
    type(alerts.criticalBox(cpu), QStringLiteral("95"));
    EXPECT_DOUBLE_EQ(stored("alert.cpu.total.critical").toDouble(), 0.95);
    type(alerts.warningBox(cpu), QStringLiteral("97"));
    settle();
    EXPECT_DOUBLE_EQ(stored("alert.cpu.total.warning").toDouble(), 0.97);
    // A warning of 97% above the critical of 95% moves the critical to 98%, one percent above.
    EXPECT_DOUBLE_EQ(stored("alert.cpu.total.critical").toDouble(), 0.98);
    // At 100% there is nothing above, so the critical is cleared to null and the box reads Off.
    type(alerts.warningBox(cpu), QStringLiteral("100"));
    settle();
    EXPECT_TRUE(stored("alert.cpu.total.critical").isNull()) << "no room above 100%";
    EXPECT_EQ(alerts.criticalBox(cpu)->text(), QStringLiteral("Off"));

    // The duration is stored as the number typed, 45.
    type(alerts.durationBox(QStringLiteral("sensors.coretemp.package")), QStringLiteral("45"));
    EXPECT_EQ(stored("alert.sensors.coretemp.package.duration"), QJsonValue(45));
    type(alerts.warningBox(QStringLiteral("sensors.coretemp.package")), QStringLiteral("88"));
    // Celsius thresholds keep their degrees, 88, with no scaling.
    EXPECT_EQ(stored("alert.sensors.coretemp.package.warning"), QJsonValue(88));

    const AlertDefaults::ReadingShape shape{"ram.used", AlertDefaults::Scale::Other, kMemory};
    // After all the pushing, the memory rule the store gives is still valid.
    EXPECT_TRUE(AlertRules::isValid(settings.alertRule(shape)));
}

TEST_F(AlertsViewTest, AStoreChangedElsewhereRedrawsTheRows) {
    const auto window = makeWindow(gauges());
    AlertsView& alerts = *window->alertsView();
    // Writes go straight to the store, not through the view; the rows still redraw, and toggles
    // stays 0.
    settings.setAlertWarning(QStringLiteral("cpu.total"), 0.5);
    settings.setAlertDuration(QStringLiteral("cpu.total"), -1);
    settle();
    EXPECT_EQ(alerts.warningBox(QStringLiteral("cpu.total"))->text(), QStringLiteral("50 %"));
    EXPECT_EQ(alerts.durationBox(QStringLiteral("cpu.total"))->value(), 120)
        << "an absurd duration shows as the default it reads as";
    EXPECT_EQ(toggles, 0);
}

TEST_F(AlertsViewTest, ReadingsThatArriveAfterTheWindowWasBuiltGetTheirRowsWhenShown) {
    // A gauge whose readings cannot be had yet: no rows, and no harm done.
    auto gauge =
        test::readingGauge("gpu", {reading("gpu.utilization", "GPU", ReadingUnit::Ratio, 1.0)});
    // throwing makes the gauge fail when its readings are asked for; the view then shows the
    // noAlerts label instead of rows.
    gauge->throwing = true;
    const auto window = makeWindow({gauge});
    AlertsView& alerts = *window->alertsView();
    EXPECT_TRUE(alerts.ruleKeys().isEmpty());
    const auto* empty = alerts.findChild<QLabel*>(QStringLiteral("noAlerts"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());

    gauge->throwing = false;
    // Leaving the tab and coming back asks the gauges again, now that they answer.
    window->setCurrentIndex(0);
    window->setCurrentIndex(1);
    settle();
    EXPECT_THAT(alerts.ruleKeys(), testing::ElementsAre("gpu.utilization"));
    EXPECT_FALSE(empty->isVisible());
    // The GPU row shows a default warning of 95%.
    EXPECT_EQ(alerts.warningBox(QStringLiteral("gpu.utilization"))->text(), QStringLiteral("95 %"));
}

TEST_F(AlertsViewTest, ManyRulesScrollInsteadOfGrowingTheWindowPastTheScreen) {
    ReadingList sensors;
    std::vector<QByteArray> keys;
    // Sixty temperature sensors make far more rows than fit on screen.
    for (int i = 0; i < 60; ++i)
        keys.push_back("sensors.hwmon.temp" + QByteArray::number(i));
    for (const QByteArray& key : keys)
        sensors.push_back(reading(key.constData(), "Sensor", ReadingUnit::DegreesCelsius, 100.0));
    settings.setAlertsNotify(true);
    // SettingsWindow wraps the view, so its height shows whether the rows grew the window.
    SettingsWindow window(
        std::make_unique<SettingsView>(settings, WidgetList{test::readingGauge("sensors", sensors)},
                                       loader, nullptr, [this] { ++toggles; }));
    auto& view = static_cast<SettingsView&>(*window.contentView());
    view.setCurrentIndex(1);
    window.show();
    settle();
    ASSERT_EQ(view.alertsView()->ruleKeys().size(), 60);
    EXPECT_LE(window.height(), 700) << "sixty rows would be well over a thousand points tall";
    // The rows live in a scroll area named alertRows.
    auto* rows = view.alertsView()->findChild<QScrollArea*>(QStringLiteral("alertRows"));
    ASSERT_NE(rows, nullptr);
    QCheckBox* last = view.alertsView()->ruleSwitch(QStringLiteral("sensors.hwmon.temp59"));
    rows->ensureWidgetVisible(last);
    settle();
    // The last row's centre, mapped into the viewport, must lie inside it after scrolling.
    EXPECT_TRUE(
        rows->viewport()->rect().contains(last->mapTo(rows->viewport(), last->rect().center())))
        << "the last row can be scrolled to";
    // The rows fit the width; only vertical scrolling is needed.
    EXPECT_FALSE(rows->horizontalScrollBar()->isVisible());
    // Saves a picture of the window under the test render path.
    window.grab().save(test::renderPath(QStringLiteral("settings-window-alerts-many.png")));
    // The row scrolled to still takes a click and writes its enabled flag.
    click(last);
    EXPECT_EQ(stored("alert.sensors.hwmon.temp59.enabled"), QJsonValue(false));
}

TEST_F(AlertsViewTest, TheAlertsTabRenders) {
    // The master switch is on and one rule is off, so the picture shows a rule switched off among
    // ones switched on.
    settings.setAlertsNotify(true);
    settings.setAlertEnabled(QStringLiteral("sensors.coretemp.package"), false);
    const auto window = makeWindow(gauges());
    // The window is at least 360 by 280, larger if the view asks for more.
    window->resize(window->sizeHint().expandedTo(QSize(360, 280)));
    settle();
    window->grab().save(test::renderPath(QStringLiteral("settings-window-alerts.png")));
    EXPECT_EQ(window->currentIndex(), 1);
}
