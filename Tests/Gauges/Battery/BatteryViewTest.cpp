/*
 * Tests the battery texts and views. BatteryGaugeFormat's percent, duration and watt strings are
 * checked first. The menu bar view's value, symbol and low-charge colour are followed as fixture
 * files change between ticks. The detail view's groups and rows are checked for one battery, for
 * two batteries with the all-batteries group first, for a charging battery, for a source with no
 * figures yet and for a machine with no battery of its own. Widgets are found by object name, and
 * several views are rendered to images for inspection.
 */
#include "BatteryCore/BatteryDetailView.h"
#include "BatteryCore/BatteryGaugeFormat.h"
#include "BatteryCore/BatteryMenuBarView.h"
#include "BatteryCore/BatteryMetricsSource.h"
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/ViewTestParts.h"

#include <QCoreApplication>
#include <QLabel>
#include <VeltoPluginKit/SystemSymbol.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::kLoadRed;
using test::render;

// Wraps test::startedSource; the detail-view tests read rows right after building a view, so they
// rely on the returned source already holding figures.
std::shared_ptr<BatteryMetricsSource> started(const std::string& root) {
    return test::startedSource<BatteryMetricsSource>(root, BatteryMetricsSource::Service::None);
}

std::shared_ptr<BatteryMetricsSource> fixtureSource(const char* machine) {
    return started(std::string(VELTO_POWER_SUPPLY_FIXTURES) + '/' + machine);
}

// Finds a row's value label inside a group, both looked up by object name. A "heading" row falls
// back to the group's own heading label. On a miss the function returns a "<no group row>" marker,
// so a failed comparison names the lookup that failed instead of dereferencing null.
QString text(const QWidget& view, const char* group, const char* row) {
    const auto* box = view.findChild<QWidget*>(QLatin1String(group));
    const auto* line = box ? box->findChild<QWidget*>(QLatin1String(row)) : nullptr;
    const auto* value = line ? line->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
    if (!value && box && QLatin1String(row) == QLatin1String("heading"))
        value = box->findChild<QLabel*>(QStringLiteral("heading"));
    return value ? value->text() : QStringLiteral("<no %1 %2>").arg(group, row);
}

TEST(BatteryGaugeFormatTest, Texts) {
    // 0.755 shows as 76%, and NaN shows as an em dash, never as 0%.
    EXPECT_EQ(BatteryGaugeFormat::percent(0.755), QStringLiteral("76%"));
    EXPECT_EQ(BatteryGaugeFormat::percent(Battery::kNone), QStringLiteral("\u2014"));
    // 14400 s is 4 h 00 min with padded minutes and 22320 s is 6 h 12 min. 2110 s drops the hours
    // as 35 min, and 20 s reads as under 1 min.
    EXPECT_EQ(BatteryGaugeFormat::duration(14400), QStringLiteral("4 h 00 min"));
    EXPECT_EQ(BatteryGaugeFormat::duration(22320), QStringLiteral("6 h 12 min"));
    EXPECT_EQ(BatteryGaugeFormat::duration(35 * 60 + 10), QStringLiteral("35 min"));
    EXPECT_EQ(BatteryGaugeFormat::duration(20), QStringLiteral("under 1 min"));
    EXPECT_EQ(BatteryGaugeFormat::duration(Battery::kNone), QStringLiteral("\u2014"));
    // Watts keep one decimal: 9.88 becomes 9.9 W.
    EXPECT_EQ(BatteryGaugeFormat::watts(9.88), QStringLiteral("9.9 W"));
    EXPECT_EQ(BatteryGaugeFormat::watts(Battery::kNone), QStringLiteral("\u2014"));
}

TEST(BatteryMenuBarViewTest, ChargeBoltAndLowCharge) {
    test::FixtureRoot root;
    // Writes one file into BAT0 of a fake power_supply tree, so each step changes a single kernel
    // figure.
    const auto write = [&](const char* file, const char* text) {
        root.write(QStringLiteral("sys/class/power_supply/BAT0/") + QLatin1String(file), text);
    };
    write("type", "Battery\n");
    write("status", "Discharging\n");
    write("capacity", "76\n");
    auto source =
        std::make_shared<BatteryMetricsSource>(root.folder(), BatteryMetricsSource::Service::None);
    BatteryMenuBarView view(source);
    const auto* value = view.findChild<QLabel*>(QStringLiteral("value"));
    ASSERT_NE(value, nullptr);
    const QColor primary = view.palette().color(QPalette::WindowText);
    // Before the source starts, the label shows the dash rather than a number.
    EXPECT_EQ(value->text(), QStringLiteral("\u2014")) << "before the first reading";

    source->start(3600);
    QCoreApplication::processEvents();
    EXPECT_EQ(value->text(), QStringLiteral("76%"));
    EXPECT_EQ(view.symbol(), QStringLiteral("battery"));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), primary);

    write("capacity", "9\n");
    // tick makes the source read the files again, and processEvents lets the view receive the new
    // figures.
    source->tick();
    QCoreApplication::processEvents();
    // 9% while discharging turns the value red.
    EXPECT_EQ(value->palette().color(QPalette::WindowText), kLoadRed) << "low and discharging";

    write("status", "Charging\n");
    source->tick();
    QCoreApplication::processEvents();
    // Charging at the same 9% switches to the charging symbol and brings back the primary colour.
    EXPECT_EQ(value->text(), QStringLiteral("9%"));
    EXPECT_EQ(view.symbol(), QStringLiteral("battery.charging"));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), primary) << "low but charging";
    render(view, "battery-menubar-charging.png");
    // Both symbols large, to look at their shapes.
    for (const char* symbol : {"battery", "battery.charging"}) {
        ASSERT_TRUE(SystemSymbol::exists(QLatin1String(symbol)));
        EXPECT_TRUE(SystemSymbol::pixmap(QLatin1String(symbol), 64, Qt::black, 1.0)
                        .save(test::renderPath(QLatin1String(symbol) + QStringLiteral(".png"))));
    }

    // An empty capacity file leaves the charge unreadable, and the label falls back to the dash.
    write("capacity", "");
    source->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(value->text(), QStringLiteral("\u2014")) << "an unreadable charge is never 0 %";
}

TEST(BatteryDetailViewTest, OneBattery) {
    const auto source = fixtureSource("thinkpad-x1");
    BatteryDetailView view(source);
    // The view is 260 wide; with one battery neither the waiting nor the no-battery label shows,
    // and no all-batteries group is made.
    EXPECT_EQ(view.width(), 260);
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("noBattery"))->isVisibleTo(&view));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("all")), nullptr) << "one is all";
    // The group heading joins the battery name and its model with a middle dot.
    EXPECT_EQ(text(view, "BAT0", "heading"), QStringLiteral("BAT0 \u00b7 5B10W13975"));
    EXPECT_EQ(text(view, "BAT0", "charge"), QStringLiteral("76%"));
    EXPECT_EQ(text(view, "BAT0", "state"), QStringLiteral("Discharging"));
    EXPECT_EQ(text(view, "BAT0", "time"), QStringLiteral("4 h 00 min"));
    EXPECT_EQ(text(view, "BAT0", "power"), QStringLiteral("9.9 W"));
    // Health 91% is 52 / 57, about 0.912, rounded.
    EXPECT_EQ(text(view, "BAT0", "health"), QStringLiteral("91%"));
    render(view, "battery-detail-one.png");
}

TEST(BatteryDetailViewTest, TwoBatteriesWithAllOfThemFirst) {
    const auto source = fixtureSource("thinkpad-t480");
    BatteryDetailView view(source);
    QStringList headings;
    for (const QLabel* heading : view.findChildren<QLabel*>(QStringLiteral("heading")))
        headings << heading->text();
    EXPECT_EQ(headings,
              (QStringList{"All batteries", "BAT0 \u00b7 01AV421", "BAT1 \u00b7 01AV427"}));
    // The all group's 78% is 74.4 / 96 = 0.775 rounded up. Its time is 22320 s, and its power is
    // BAT1's 12 W plus BAT0's 0 W.
    EXPECT_EQ(text(view, "all", "charge"), QStringLiteral("78%"));
    EXPECT_EQ(text(view, "all", "time"), QStringLiteral("6 h 12 min"));
    EXPECT_EQ(text(view, "all", "power"), QStringLiteral("12.0 W"));
    EXPECT_EQ(text(view, "BAT0", "power"), QStringLiteral("0.0 W"));
    // BAT0 draws 0 W, so no time can be derived and its row shows a dash.
    EXPECT_EQ(text(view, "BAT0", "time"), QStringLiteral("\u2014")) << "not drawn from now";
    EXPECT_EQ(text(view, "BAT1", "health"), QStringLiteral("100%"));
    render(view, "battery-detail-two.png");
}

TEST(BatteryDetailViewTest, ChargingAndWithoutBattery) {
    const auto dell = fixtureSource("dell-latitude");
    BatteryDetailView charging(dell);
    // While charging, the time row's caption reads Time to full and the power row's caption reads
    // Charging power.
    const auto* caption = charging.findChild<QWidget*>(QStringLiteral("time"))
                              ->findChild<QLabel*>(QStringLiteral("caption"));
    EXPECT_EQ(caption->text(), QStringLiteral("Time to full"));
    EXPECT_EQ(charging.findChild<QWidget*>(QStringLiteral("power"))
                  ->findChild<QLabel*>(QStringLiteral("caption"))
                  ->text(),
              QStringLiteral("Charging power"));
    // 1 h 54 min is the 6840 s time to full the reader gives for this fixture.
    EXPECT_EQ(text(charging, "BAT0", "time"), QStringLiteral("1 h 54 min"));
    EXPECT_EQ(text(charging, "BAT0", "health"), QStringLiteral("95%"));
    render(charging, "battery-detail-charging.png");

    // This source is never started, so it holds no figures and the waiting label shows.
    BatteryDetailView waiting(std::make_shared<BatteryMetricsSource>(
        "/nonexistent", BatteryMetricsSource::Service::None));
    EXPECT_TRUE(waiting.findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(&waiting));

    // A folder with only a peripheral's battery shows the no-battery label and hides the batteries
    // area.
    const auto desktop = fixtureSource("desktop-mouse");
    BatteryDetailView none(desktop);
    EXPECT_TRUE(none.findChild<QLabel*>(QStringLiteral("noBattery"))->isVisibleTo(&none));
    EXPECT_FALSE(none.findChild<QWidget*>(QStringLiteral("batteries"))->isVisibleTo(&none));
}

} // namespace
} // namespace velto
