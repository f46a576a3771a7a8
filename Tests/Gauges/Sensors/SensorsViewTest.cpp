/*
 * Checks SensorsMenuBarView and SensorsDetailView against sources over fixture trees or trees
 * written in the test. Widgets are found by object name, and their text, colour and visibility are
 * checked after queued events have run. render writes PNGs of each view for a look by eye.
 */
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/ViewTestParts.h"
#include "SensorsCore/SensorsDetailView.h"
#include "SensorsCore/SensorsMenuBarView.h"
#include "SensorsCore/SensorsMetricsSource.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::kLoadRed;
using test::render;

// test::startedSource makes the source and starts it, so the views built on it have a snapshot
// already.
std::shared_ptr<SensorsMetricsSource> started(const std::string& root) {
    return test::startedSource<SensorsMetricsSource>(root);
}

std::shared_ptr<SensorsMetricsSource> fixtureSource(const char* name) {
    return started(std::string(VELTO_HWMON_FIXTURES) + '/' + name);
}

// Looks up the row widget by object name, then the label within it; a missing widget gives "<no
// row label>" text, so a failure shows what was missing instead of crashing.
QString text(const QWidget& view, const char* row, const char* label) {
    const auto* widget = view.findChild<QWidget*>(QLatin1String(row));
    const auto* found = widget ? widget->findChild<QLabel*>(QLatin1String(label)) : nullptr;
    return found ? found->text() : QStringLiteral("<no %1 %2>").arg(row, label);
}

TEST(SensorsMenuBarViewTest, HeadlineDashAndCriticalColour) {
    test::FixtureRoot root;
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/name"), "coretemp\n");
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/temp1_label"), "Package id 0\n");
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/temp1_crit"), "100000\n");
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "47400\n");
    auto source = std::make_shared<SensorsMetricsSource>(root.folder());
    SensorsMenuBarView view(source);
    const auto* value = view.findChild<QLabel*>(QStringLiteral("value"));
    ASSERT_NE(value, nullptr);
    const QColor primary = view.palette().color(QPalette::WindowText);
    // An em dash stands in for a headline before any snapshot exists.
    EXPECT_EQ(value->text(), QStringLiteral("\u2014")) << "before the first reading";

    source->start(3600);
    QCoreApplication::processEvents();
    // 47400 millidegrees is 47.4 °C, which the menu bar shows as 47°C.
    EXPECT_EQ(value->text(), QStringLiteral("47\u00b0C"));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), primary);
    render(view, "sensors-menubar.png");

    // 100000 equals the critical value written above, so the colour turns red once the figure
    // reaches it.
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "100000\n");
    source->tick();
    QCoreApplication::processEvents(); // views redraw on the next turn of the loop
    EXPECT_EQ(value->text(), QStringLiteral("100\u00b0C"));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), kLoadRed) << "at its critical value";

    // 255000 is 255 °C, past the 150 °C ceiling, so there is no headline: the dash and the normal
    // colour come back.
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "255000\n");
    source->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(value->text(), QStringLiteral("\u2014")) << "an absurd figure is never shown";
    EXPECT_EQ(value->palette().color(QPalette::WindowText), primary);
}

TEST(SensorsDetailViewTest, ChipsByReadableNameWithCriticalValuesAndFans) {
    const auto source = fixtureSource("thinkpad-t480");
    SensorsDetailView view(source);
    // The detail view has a fixed width of 260.
    EXPECT_EQ(view.width(), 260);
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("waiting"))->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("noSensors"))->isVisibleTo(&view));
    QStringList titles;
    for (const QLabel* title : view.findChildren<QLabel*>(QStringLiteral("chipTitle"))) {
        titles << title->text();
    }
    // Chip titles follow the reading's chip order, mapped through chipTitle.
    EXPECT_EQ(titles, (QStringList{"ACPI", "ThinkPad", "CPU", "NVMe drive"}));
    EXPECT_EQ(text(view, "coretemp.package_id_0", "caption"), QStringLiteral("Package id 0"));
    // The detail view puts a space before the unit, "53 °C", while the menu bar writes "47°C".
    EXPECT_EQ(text(view, "coretemp.package_id_0", "value"), QStringLiteral("53 \u00b0C"));
    EXPECT_EQ(text(view, "coretemp.package_id_0", "critical"), QStringLiteral("crit 100 \u00b0C"));
    EXPECT_EQ(text(view, "thinkpad.fan1", "caption"), QStringLiteral("Fan 1"));
    EXPECT_EQ(text(view, "thinkpad.fan1", "value"), QStringLiteral("2712 RPM"));
    // A fan has no critical value, so its critical label stays hidden.
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("thinkpad.fan1"))
                     ->findChild<QLabel*>(QStringLiteral("critical"))
                     ->isVisibleTo(&view));
    EXPECT_EQ(text(view, "thinkpad.temp1", "caption"), QStringLiteral("Temperature 1"));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("thinkpad.temp2")), nullptr)
        << "the unfitted probe is not shown";
    render(view, "sensors-detail-thinkpad.png");

    SensorsDetailView ryzen(fixtureSource("k10temp-ryzen"));
    titles.clear();
    for (const QLabel* title : ryzen.findChildren<QLabel*>(QStringLiteral("chipTitle"))) {
        titles << title->text();
    }
    // The second nvme chip, keyed nvme2, is titled "NVMe drive 2".
    EXPECT_EQ(titles, (QStringList{"NVMe drive", "CPU", "NVMe drive 2"}));
    render(ryzen, "sensors-detail-k10temp.png");
    SensorsDetailView gpu(fixtureSource("amdgpu-desktop"));
    EXPECT_EQ(text(gpu, "amdgpu.junction", "critical"), QStringLiteral("crit 110 \u00b0C"));
    render(gpu, "sensors-detail-amdgpu.png");
}

TEST(SensorsDetailViewTest, WaitingThenNoSensorsThenRowsAsTheyCome) {
    test::FixtureRoot root;
    auto source = std::make_shared<SensorsMetricsSource>(root.folder());
    SensorsDetailView view(source);
    const auto* waiting = view.findChild<QLabel*>(QStringLiteral("waiting"));
    const auto* none = view.findChild<QLabel*>(QStringLiteral("noSensors"));
    EXPECT_TRUE(waiting->isVisibleTo(&view));
    EXPECT_FALSE(none->isVisibleTo(&view));

    // With no hwmon folder, the first reading is empty, so "waiting" gives way to "noSensors".
    source->start(3600); // no hwmon folder at all
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting->isVisibleTo(&view));
    EXPECT_TRUE(none->isVisibleTo(&view));
    EXPECT_EQ(none->text(), QStringLiteral("No temperature sensors found"));
    render(view, "sensors-detail-none.png");

    root.write(QStringLiteral("sys/class/hwmon/hwmon0/name"), "acpitz\n");
    root.write(QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "30000\n");
    // A second start walks the folder again and finds the chip written after the first.
    source->start(3600); // a restart walks the folder afresh
    QCoreApplication::processEvents();
    EXPECT_FALSE(none->isVisibleTo(&view));
    EXPECT_EQ(text(view, "acpitz.temp1", "value"), QStringLiteral("30 \u00b0C"));
}

} // namespace
} // namespace velto
