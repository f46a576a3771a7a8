// Every widget that hands over readings gets their history recorded from the
// moment it is presented, and a chart of its headline at the top of its
// popover; a widget without readings keeps the popover it always had.

#include "MenuBar/PopoverContent.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBar/StatusBarController.h"
#include "MenuBarGauges.h"
#include "Plugins/PluginGuard.h"
#include "Plugins/PluginLoader.h"
#include "ReadingGauges.h"
#include "Readings/HistoryChart.h"
#include "Readings/ReadingRecorder.h"
#include "SetClock.h"
#include "Settings/SettingsStore.h"

#include <OwnBar/OwnStatusBar.h>
#include <Popovers/Popover.h>
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace velto;
using test::reading;
using test::readingGauge;

namespace {

// Bytes in a gibibyte, 1024³ = 1073741824. It scales the RAM gauge's values and its 16 GiB top in
// the rendering test.
constexpr double kGiB = 1024.0 * 1024 * 1024;

// Members are initialised in declaration order, so defaults exists before settings and loader take
// it, and bar and shower exist before the controller. The controller's SetClock reads time by
// reference, so the test stamps every reading by assigning time before changing a gauge.
class PopoverHistoryTest : public testing::Test {
protected:
    // The id must already have been presented: the slot pointer is dereferenced without a null
    // test.
    const StatusBarController::Slot& slot(const char* id) const {
        return *controller.slot(QString::fromLatin1(id));
    }
    // Gives null both when the popover has no header and when the header is not a HistoryChart,
    // since qobject_cast returns null on a mismatch. The tests use that null to tell a widget
    // without readings.
    static HistoryChart* chartOf(const StatusBarController::Slot& slot) {
        return qobject_cast<HistoryChart*>(PopoverContent::header(slot.popover->content()));
    }
    // Gives null past the end of the layout, where itemAt returns null, and for an entry that
    // holds no widget.
    static QWidget* stackWidget(const StatusBarController::Slot& slot, int index) {
        QLayoutItem* item = slot.popover->content()->layout()->itemAt(index);
        return item ? item->widget() : nullptr;
    }
    // The click goes through the shower's toggle action, so a second call on an open popover
    // closes it. processEvents lets the show or hide take effect before the caller asserts.
    void open(const StatusBarController::Slot& slot) {
        slot.item->button()->performClick();
        QCoreApplication::processEvents();
    }
    /// One tick of @p gauge at @p t seconds.
    void tick(test::ReadingGauge& gauge, double t, double value, std::size_t index = 0) {
        time = t;
        gauge.set(value, index);
        QCoreApplication::processEvents();
    }

    double time = 0.0;
    platform::UserDefaults defaults{QStringLiteral("org.velto.popover-history")};
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    platform::OwnStatusBar bar;
    PopoverShower shower;
    StatusBarController controller{settings, loader, nullptr,
                                   bar,      shower, std::make_unique<test::SetClock>(&bar, time)};
};

} // namespace

TEST_F(PopoverHistoryTest, AWidgetWithReadingsIsRecordedUnseenAndOpensWithItsHistoryOnTop) {
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0)});
    controller.present({cpu});
    const auto& cpuSlot = slot("cpu");
    HistoryChart* chart = chartOf(cpuSlot);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->widgetID(), QStringLiteral("cpu"));
    EXPECT_EQ(stackWidget(cpuSlot, 0), chart);

    // Ticks while no popover was ever shown: all recorded, none drawn.
    tick(*cpu, 10, 0.2);
    tick(*cpu, 11, 0.4);
    tick(*cpu, 12, 0.3);
    // History is kept per reading id, "cpu.total", not per widget id "cpu".
    const HistoryRing* ring = controller.readings().history().ring(QStringLiteral("cpu.total"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size(), 3u);
    EXPECT_EQ(ring->newest().time, 12.0) << "timed by the controller's clock";
    // Empty texts mean the chart has not painted yet, though three samples were recorded.
    EXPECT_EQ(chart->paintedTexts(), HistoryPlot::Texts{});

    open(cpuSlot);
    ASSERT_TRUE(cpuSlot.popover->isShown());
    // The wait lets the chart paint once shown. For the samples 0.2, 0.4, 0.3 it shows 30% from
    // the newest value, and 20% and 40%, the lowest and highest.
    QTest::qWait(20);
    EXPECT_EQ(
        chart->paintedTexts(),
        (HistoryPlot::Texts{QStringLiteral("30%"), QStringLiteral("20%"), QStringLiteral("40%")}));
    // The chart on top, then the detail view made on opening, the divider and "Settings…".
    EXPECT_EQ(stackWidget(cpuSlot, 0), chart);
    auto* detail = qobject_cast<QLabel*>(stackWidget(cpuSlot, 1));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("CPU detail"));
    // The detail view must start at or below the chart's bottom edge.
    EXPECT_GE(detail->geometry().top(), chart->geometry().bottom());
    EXPECT_NE(qobject_cast<QFrame*>(stackWidget(cpuSlot, 2)), nullptr);
    EXPECT_TRUE(stackWidget(cpuSlot, 3)
                    ->isAncestorOf(PopoverContent::settingsButton(cpuSlot.popover->content())));
    EXPECT_EQ(chart->width(), cpuSlot.popover->content()->width()) << "across the popover";

    // A sample taken while the popover is open repaints the chart: 0.9 reads as 90%.
    tick(*cpu, 13, 0.9);
    QTest::qWait(20);
    EXPECT_EQ(chart->paintedTexts().current, QStringLiteral("90%")) << "follows while shown";
    // A second click on the same item closes the popover.
    open(cpuSlot);
    EXPECT_FALSE(cpuSlot.popover->isShown());
}

// A gauge with no readings gets no header, and the recorder does not follow its id.
TEST_F(PopoverHistoryTest, AWidgetWithoutReadingsKeepsThePopoverItHad) {
    const auto plain = test::gauge("plain", 30, "Plain detail");
    controller.present({plain});
    const auto& plainSlot = slot("plain");
    EXPECT_EQ(PopoverContent::header(plainSlot.popover->content()), nullptr);
    EXPECT_FALSE(controller.readings().isFollowing(QStringLiteral("plain")));

    open(plainSlot);
    ASSERT_TRUE(plainSlot.popover->isShown());
    // The three entries are detail, divider and settings row, one fewer than with a chart.
    EXPECT_EQ(plainSlot.popover->content()->layout()->count(), 3);
    auto* detail = qobject_cast<QLabel*>(stackWidget(plainSlot, 0));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("Plain detail"));
    EXPECT_EQ(plainSlot.popover->content()->findChild<HistoryChart*>(), nullptr);
    open(plainSlot);
}

// The faulty widget is wrapped in a guard whose onFailure counts failures. Its first set throws,
// so exactly one failure is expected, and no ring is ever made for "faulty.load". cpu, set in the
// same round at time 5, still records one sample.
TEST_F(PopoverHistoryTest, APlugInWhoseReadingsThrowIsTakenOutAndTheRestGoOn) {
    auto guard = std::make_shared<PluginBundleGuard>();
    guard->bundleName = QStringLiteral("Faulty.bundle");
    int failures = 0;
    guard->onFailure = [&](const PluginFailure&) { ++failures; };
    const auto faulty = readingGauge("faulty", {reading("faulty.load", "Load", 0)});
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0)});
    controller.present({GuardedWidget::wrap(faulty, QStringLiteral("faulty"), guard), cpu});
    ASSERT_NE(chartOf(slot("faulty")), nullptr);

    faulty->throwing = true;
    time = 5;
    faulty->set(0.5);
    cpu->set(0.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(GuardedWidget::hasFailed(slot("faulty").widget.get()));
    EXPECT_EQ(controller.readings().history().ring(QStringLiteral("faulty.load")), nullptr);
    EXPECT_EQ(controller.readings().history().ring(QStringLiteral("cpu.total"))->size(), 1u);

    // Re-applying the enabled state hides the failed widget's item and leaves cpu's visible.
    controller.applyEnabledState();
    EXPECT_FALSE(slot("faulty").item->isVisible());
    EXPECT_TRUE(slot("cpu").item->isVisible());
    // Its popover still draws, from what was recorded before: nothing.
    open(slot("cpu"));
    open(slot("faulty"));
    QTest::qWait(20);
    // cpu's one sample, 0.25 at time 5, reads as 25%.
    EXPECT_EQ(chartOf(slot("cpu"))->paintedTexts().current, QStringLiteral("25%"));
    open(slot("faulty"));
}

// A person looks at this one: each popover with ten minutes of history, on a
// light and on a dark palette.
TEST_F(PopoverHistoryTest, RendersEachPopoverWithItsHistoryChart) {
    // The loop below feeds 301 samples, at t = 0, 2, …, 600. CPU swings around 0.35 by ±0.25 with
    // a 0.3 bump for 420 < t < 470. RAM climbs from 7.5 to 9 GiB.
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0)});
    const auto ram =
        readingGauge("ram", {reading("ram.used", "Memory", 0, ReadingUnit::Bytes, 16 * kGiB)});
    const auto network =
        readingGauge("network", {reading("network.rx", "Download", 0, ReadingUnit::BytesPerSecond),
                                 reading("network.tx", "Upload", 0, ReadingUnit::BytesPerSecond)});
    controller.present({cpu, ram, network});
    for (int t = 0; t <= 600; t += 2) {
        time = t;
        cpu->set(0.35 + 0.25 * std::sin(t / 45.0) + (t > 420 && t < 470 ? 0.3 : 0.0));
        ram->set((7.5 + 1.5 * t / 600.0) * kGiB);
        // The link was down for half a minute.
        network->set(t > 250 && t < 280
                         ? std::nan("")
                         : 40e3 + 30e3 * std::fabs(std::sin(t / 20.0)) + (t > 500 ? 1.2e6 : 0.0));
        // Upload is index 1 of the network gauge and stays at 12e3.
        network->set(12e3, 1);
        QCoreApplication::processEvents();
    }

    const QPalette dark = test::darkPalette();

    // Both vectors fill in the same order, so index i is the same widget on the light and on the
    // dark palette.
    std::vector<QPixmap> light;
    std::vector<QPixmap> darkShots;
    for (const char* id : {"cpu", "ram", "network"}) {
        const auto& widgetSlot = slot(id);
        open(widgetSlot);
        ASSERT_TRUE(widgetSlot.popover->isShown()) << id;
        QWidget* popup = widgetSlot.popover->window();
        QTest::qWait(20);
        light.push_back(popup->grab());
        const QPalette before = popup->palette();
        popup->setPalette(dark);
        QTest::qWait(20);
        darkShots.push_back(popup->grab());
        // The original palette goes back before the popover is closed and the next one opened.
        popup->setPalette(before);
        open(widgetSlot);
    }
    // Download peaks above 1.2e6 bytes per second, so the maximum label is expected to end in
    // MB/s.
    EXPECT_EQ(chartOf(slot("network"))->paintedTexts().maximum.right(4), QStringLiteral("MB/s"));

    // Each shot takes its width plus a 20-pixel gap after a 20-pixel left margin. Three 240-wide
    // shots give 20 + 3·260 = 800.
    int width = 20;
    int height = 0;
    for (const QPixmap& shot : light) {
        width += shot.width() + 20;
        height = std::max(height, shot.height());
    }
    // The light row starts at y = 20 and the dark row at height + 40, so 2·height + 60 leaves a
    // 20-pixel margin around both rows.
    QImage picture(width, 2 * height + 60, QImage::Format_ARGB32);
    picture.fill(QColor(70, 90, 120));
    QPainter painter(&picture);
    int x = 20;
    for (std::size_t i = 0; i < light.size(); ++i) {
        painter.drawPixmap(x, 20, light[i]);
        painter.drawPixmap(x, height + 40, darkShots[i]);
        x += light[i].width() + 20;
    }
    painter.end();
    EXPECT_TRUE(picture.save(test::renderPath(QStringLiteral("popover-history-chart.png"))));
}
