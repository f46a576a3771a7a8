// A reading held beyond its alert thresholds shows in the level's colour on the own bar,
// in its tray picture and in its popover's chart, which says since when; coming back
// clears all three. The alert monitor is the application's own, on a bus without a
// notification service.

#include "Alerts/AlertMonitor.h"
#include "Alerts/AlertNotifier.h"
#include "MenuBar/PassthroughHostingView.h"
#include "MenuBar/PopoverContent.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBar/ReadingPicture.h"
#include "MenuBar/StatusBarController.h"
#include "Plugins/PluginLoader.h"
#include "ReadingGauges.h"
#include "Readings/HistoryChart.h"
#include "Readings/ReadingRecorder.h"
#include "SetClock.h"
#include "Settings/SettingsStore.h"

#include <OwnBar/OwnStatusBar.h>
#include <Popovers/Popover.h>
#include <QApplication>
#include <QPainter>
#include <QTest>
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

// These are the reading keys the rules and monitor.level() use; slot() looks slots up by gauge id
// instead.
const QString kCPU = QStringLiteral("cpu.total");
const QString kRAM = QStringLiteral("ram.used");
constexpr double kGiB = 1024.0 * 1024 * 1024;

AlertRule quickRule(double warning, double critical) {
    AlertRule rule;
    rule.direction = AlertDirection::Above;
    rule.warning = warning;
    rule.critical = critical;
    rule.duration = 2.0;
    rule.margin = 0.05 * (std::isnan(critical) ? warning : critical) / 0.8;
    rule.enabled = true;
    return rule;
}

// A pixel counts only when its RGB matches exactly; rgb() reports alpha as opaque, so alpha is
// ignored. Blended edge pixels do not count.
int pixelsOf(const QImage& image, const QColor& colour) {
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            found += image.pixelColor(x, y).rgb() == colour.rgb();
    return found;
}

class AlertLevelsTest : public testing::Test {
protected:
    // Rules exist only for the CPU and RAM keys, so the network reading never raises a level.
    AlertLevelsTest() {
        monitor.setEnabled(true);
        monitor.setRule(kCPU, quickRule(0.5, 0.8));
        monitor.setRule(kRAM, quickRule(8 * kGiB, 12 * kGiB));
        controller.showLevels(monitor);
        QObject::connect(&monitor, &AlertMonitor::levelsChanged, &controller,
                         &StatusBarController::levelsChanged);
    }

    const StatusBarController::Slot& slot(const char* id) const {
        return *controller.slot(QString::fromLatin1(id));
    }
    /// @p seconds of ticks, one a second, with @p gauge at @p value.
    void hold(test::ReadingGauge& gauge, double value, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            time += 1.0;
            gauge.set(value);
            QCoreApplication::processEvents();
        }
    }
    // The tests click the same button again when they are done with a popover.
    void open(const StatusBarController::Slot& widgetSlot) {
        widgetSlot.item->button()->performClick();
        QCoreApplication::processEvents();
    }
    // The expected colours are derived from the current desktop and the palette's window
    // background, so the checks follow a light or dark palette.
    LevelLook::Colours barColours() const {
        return LevelLook::coloursOf(
            qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QString(),
            LevelLook::backgroundOf(QApplication::palette().color(QPalette::Window)));
    }

    // Members initialise in declaration order, so time is set before the controller's SetClock is
    // built from it.
    double time = 0.0;
    platform::UserDefaults defaults{QStringLiteral("org.velto.alert-levels")};
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    platform::OwnStatusBar bar;
    PopoverShower shower;
    StatusBarController controller{settings, loader, nullptr,
                                   bar,      shower, std::make_unique<test::SetClock>(&bar, time)};
    AlertNotifier notifier;
    // This is declared after controller and notifier because it is built from both.
    AlertMonitor monitor{controller.readings(), notifier};
};

} // namespace

TEST_F(AlertLevelsTest, TheOwnBarAndThePopoverShowTheLevelAndSinceWhenUntilItClears) {
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0.1)});
    controller.present({cpu});
    const auto& cpuSlot = slot("cpu");
    auto* chart = qobject_cast<HistoryChart*>(PopoverContent::header(cpuSlot.popover->content()));
    ASSERT_NE(chart, nullptr);
    const LevelLook::Colours colours = barColours();

    // Beyond the warning for less than the rule's two seconds: nothing shows yet.
    hold(*cpu, 0.6, 2);
    EXPECT_FALSE(cpuSlot.hosting->levelColour().isValid());
    // The third second completes the two-second hold past 0.5, so the level becomes Warning.
    hold(*cpu, 0.6, 1);
    ASSERT_EQ(monitor.level(kCPU), AlertLevel::Warning);
    EXPECT_EQ(cpuSlot.hosting->levelColour(), colours.warning);

    open(cpuSlot);
    ASSERT_TRUE(cpuSlot.popover->isShown());
    // The wait gives the shown chart time to paint; paintedSince is read after it.
    QTest::qWait(20);
    EXPECT_TRUE(chart->paintedSince().startsWith(QStringLiteral("Warning since ")))
        << chart->paintedSince().toStdString();
    const QImage warned = cpuSlot.popover->window()->grab().toImage();
    EXPECT_GT(pixelsOf(warned, colours.warning), 0) << "the value in the warning colour";

    // 0.9 is above the critical 0.8, and three seconds exceed the hold.
    hold(*cpu, 0.9, 3);
    ASSERT_EQ(monitor.level(kCPU), AlertLevel::Critical);
    EXPECT_EQ(cpuSlot.hosting->levelColour(), colours.critical);
    QTest::qWait(20);
    EXPECT_TRUE(chart->paintedSince().startsWith(QStringLiteral("Critical since ")));

    // Back below the warning by more than the margin: every colour is gone at once.
    hold(*cpu, 0.1, 1);
    // 0.1 is below 0.5 minus the 0.05 margin, so the level drops after a single tick with no hold.
    EXPECT_EQ(monitor.level(kCPU), AlertLevel::Normal);
    EXPECT_FALSE(cpuSlot.hosting->levelColour().isValid());
    QTest::qWait(20);
    EXPECT_TRUE(chart->paintedSince().isEmpty());
    EXPECT_EQ(pixelsOf(cpuSlot.popover->window()->grab().toImage(), colours.warning), 0);
    open(cpuSlot);

    // The master switch off clears what is raised.
    hold(*cpu, 0.9, 3);
    EXPECT_TRUE(cpuSlot.hosting->levelColour().isValid());
    // Switching the monitor off clears the colour without any further tick.
    monitor.setEnabled(false);
    EXPECT_FALSE(cpuSlot.hosting->levelColour().isValid());
}

TEST_F(AlertLevelsTest, TheTrayPictureTakesTheLevelsColourAndTellsTheTrayOfIt) {
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0.1)});
    controller.present({cpu});
    // Fixed XFCE colours on a dark panel keep this test independent of the desktop it runs on.
    const LevelLook::Colours colours =
        LevelLook::coloursOf(u"XFCE", QString(), ReadingIcon::Panel::Dark);
    const ReadingPicture picture(controller.readings(), {{QStringLiteral("cpu"), cpu}},
                                 ReadingIcon::Panel::Dark, &monitor, colours);
    // One second is under the hold, so this face is the normal one used for comparison.
    hold(*cpu, 0.6, 1);
    const QByteArray normal = picture.face();
    EXPECT_EQ(pixelsOf(picture.icon(QSize(32, 32)), colours.warning), 0);
    // Two more seconds make three past the warning, enough for Warning.
    hold(*cpu, 0.6, 2);
    ASSERT_EQ(monitor.level(kCPU), AlertLevel::Warning);
    EXPECT_NE(picture.face(), normal) << "the tray is told the icon changed";
    EXPECT_GE(pixelsOf(picture.icon(QSize(32, 32)), colours.warning), 20);
    hold(*cpu, 0.9, 3);
    // Only the call matters here; its result is dropped.
    picture.face();
    EXPECT_GE(pixelsOf(picture.icon(QSize(32, 32)), colours.critical), 20);
}

// A person looks at this one: the own bar with a reading at warning and one at critical,
// on a light and a dark palette, and the critical reading's popover.
TEST_F(AlertLevelsTest, RendersTheOwnBarAndAPopoverAtWarningAndCritical) {
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0.1)});
    const auto ram =
        readingGauge("ram", {reading("ram.used", "Memory", 0, ReadingUnit::Bytes, 16 * kGiB)});
    const auto network = readingGauge(
        "network", {reading("network.rx", "Download", 40e3, ReadingUnit::BytesPerSecond)});
    controller.present({cpu, ram, network});
    // The test runs 240 one-second ticks. CPU swings between 0.2 and 0.4 until t = 200, then holds
    // 0.93 for 40 s, past critical. RAM rises from 6 GiB by 1/30 GiB a second, crossing 8 GiB at t
    // = 60 and peaking near 10.97 GiB, below 12. From t = 150 it holds 9.1 GiB, so it ends at
    // Warning.
    for (int t = 0; t < 240; ++t) {
        time += 1.0;
        cpu->set(t < 200 ? 0.3 + 0.1 * std::sin(t / 9.0) : 0.93);
        ram->set((t < 150 ? 6.0 + t / 30.0 : 9.1) * kGiB);
        network->set(40e3 + 10e3 * std::sin(t / 7.0));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(monitor.level(kRAM), AlertLevel::Warning);
    ASSERT_EQ(monitor.level(kCPU), AlertLevel::Critical);
    QTest::qWait(50);
    QWidget* barWindow = bar.window();
    ASSERT_NE(barWindow, nullptr);
    const QImage light = barWindow->grab().toImage();
    EXPECT_GT(pixelsOf(light, barColours().warning), 0);
    EXPECT_GT(pixelsOf(light, barColours().critical), 0);

    // The popover is opened, given time to paint, grabbed, then clicked again.
    open(slot("cpu"));
    QTest::qWait(50);
    const QImage popover = slot("cpu").popover->window()->grab().toImage();
    open(slot("cpu"));

    // This adds a 20-pixel border on the left and right, and three 20-pixel gaps above, between
    // and below the two images, so the height grows by 60.
    QImage sheet(std::max(light.width(), popover.width()) + 40,
                 light.height() + popover.height() + 60, QImage::Format_ARGB32);
    sheet.fill(QColor(70, 90, 120));
    QPainter painter(&sheet);
    painter.drawImage(20, 20, light);
    painter.drawImage(20, light.height() + 40, popover);
    painter.end();
    EXPECT_TRUE(sheet.save(test::renderPath(QStringLiteral("own-bar-alert-levels.png"))));
}
