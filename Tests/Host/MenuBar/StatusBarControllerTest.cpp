/*
 * Tests how StatusBarController lays out, shows and hides items on the own status bar. The fixture
 * base supplies controller, settings and bar. Item widths only grow, and a relayout that changes
 * nothing assigns nothing, which the tests prove through assignment counters on OwnStatusItem and
 * the hosting views. Other tests cover a disabled widget that is never started, repeated ids that
 * are ignored, and the gear item with its settings window that is placed under it and reused. A
 * compact setting moves every reading into one combined item and back. settle is called after
 * changes so deferred layout has run before the asserts.
 */
#include "MenuBar/StatusBarController.h"

#include "ControllerOn.h"
#include "MenuBar/PassthroughHostingView.h"
#include "MenuBar/PopoverContent.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBarGauges.h"
#include "Plugins/PluginLoader.h"
#include "Settings/SettingsPlacement.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWindow.h"

#include <OwnBar/OwnStatusBar.h>
#include <OwnBar/OwnStatusItem.h>
#include <Popovers/Popover.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <Screens/Screen.h>
#include <StatusBar/StatusBarButton.h>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

using test::gauge;

// The static_cast relies on every item coming from the fixture's OwnStatusBar, which is what
// exposes the assignment counters.
const platform::OwnStatusItem& own(const platform::StatusItem* item) {
    return *static_cast<const platform::OwnStatusItem*>(item);
}

// The ControllerOn base is inherited protected, so tests reach controller, settings and bar by
// name.
class StatusBarControllerTest : public testing::Test,
                                protected test::ControllerOn<platform::OwnStatusBar> {
protected:
    StatusBarControllerTest() : ControllerOn(QStringLiteral("org.velto.status-bar-controller")) {}

    // Posted events are sent first, then the short wait lets deferred layout passes run.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QTest::qWait(10);
    }
    // The settings window is a plain window on the offscreen platform, so a
    // picture of the screen is put together from the top-level windows.
    static QImage screenPicture(const std::vector<QWidget*>& windows) {
        QImage image(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_ARGB32);
        image.fill(QColor(0x3a, 0x4a, 0x5a));
        QPainter painter(&image);
        for (QWidget* window : windows) {
            painter.fillRect(window->frameGeometry(), Qt::darkGray);
            painter.drawPixmap(window->geometry().topLeft(), window->grab());
        }
        return image;
    }
};

} // namespace

// The gauge's second argument is the reading's width. 37.2 is rounded up to a 38 content width,
// and the item is 42 long: 2 on each side, with the hosting at x = 2.
TEST_F(StatusBarControllerTest, AReadingWidensItsSlotButNeverNarrowsIt) {
    const auto cpu = gauge("cpu", 37.2, "CPU 37%");
    controller.present({cpu});
    settle();
    const StatusBarController::Slot* slot = controller.slot(QStringLiteral("cpu"));
    ASSERT_TRUE(slot && slot->item);
    EXPECT_EQ(slot->contentWidth, 38);
    EXPECT_EQ(slot->item->length(), 42);
    EXPECT_EQ(slot->hosting->frame(), QRectF(2, 0, 38, bar.thickness()));

    // Baseline counts, so that only assignments made by the later width changes are counted.
    const int lengths = own(slot->item).lengthAssignments();
    const int frames = slot->hosting->frameAssignments();
    // Narrower than 38, so the width stays and no length is assigned.
    cpu->reading->setWidth(30);
    settle();
    EXPECT_EQ(slot->contentWidth, 38);
    EXPECT_EQ(own(slot->item).lengthAssignments(), lengths);

    // ceil(40.5) = 41 gives content width 41 and length 45, with exactly one length and one frame
    // assignment.
    cpu->reading->setWidth(40.5);
    settle();
    EXPECT_EQ(slot->contentWidth, 41);
    EXPECT_EQ(slot->item->length(), 45);
    EXPECT_EQ(slot->hosting->frame(), QRectF(2, 0, 41, bar.thickness()));
    EXPECT_EQ(own(slot->item).lengthAssignments(), lengths + 1) << "one relayout";
    EXPECT_EQ(slot->hosting->frameAssignments(), frames + 1)
        << "the resize's own layout pass measures 41 again and lays nothing out";
}

TEST_F(StatusBarControllerTest, ARelayoutWithNothingChangedAssignsNothing) {
    const auto cpu = gauge("cpu");
    controller.present({cpu, gauge("ram")});
    settle();
    const auto* slot = controller.slot(QStringLiteral("cpu"));
    // Sums every kind of assignment a relayout could make on the cpu item, the gear item and cpu's
    // hosting view.
    const auto assignments = [&] {
        return own(slot->item).lengthAssignments() + own(slot->item).visibilityAssignments() +
               own(controller.settingsItem()).visibilityAssignments() +
               slot->hosting->frameAssignments();
    };
    const int before = assignments();
    controller.applyEnabledState();
    controller.applyEnabledState();
    settle();
    EXPECT_EQ(assignments(), before);
    // starts records the interval each start was given. The one 1.0 is from present, so the two
    // re-applies restarted nothing.
    EXPECT_EQ(cpu->starts, std::vector<double>{1.0}) << "nothing changed, nothing restarted";
}

TEST_F(StatusBarControllerTest, ADisabledWidgetGetsAHiddenItemAndIsNotStarted) {
    // The settings are made before present, so ram's item is created already hidden, and cpu is
    // started with the 2.0 interval.
    settings.setEnabled(false, QStringLiteral("ram"));
    settings.setRefreshInterval(2.0);
    const auto cpu = gauge("cpu");
    const auto ram = gauge("ram", 20);
    controller.present({cpu, ram});
    settle();

    const auto* slot = controller.slot(QStringLiteral("ram"));
    ASSERT_TRUE(slot && slot->item && slot->popover);
    EXPECT_FALSE(slot->item->isVisible());
    EXPECT_TRUE(slot->hosting->isHiddenWanted());
    // 24 is the width 20 plus the 4 of padding, kept even though the item is hidden.
    EXPECT_EQ(slot->item->length(), 24) << "a hidden item keeps its length up to date";
    EXPECT_TRUE(ram->starts.empty());
    EXPECT_EQ(cpu->starts, std::vector<double>{2.0});
    EXPECT_EQ(slot->item->autosaveName(), QStringLiteral("velto.widget.ram"));

    // Enabling later starts ram once, with the stored 2.0 interval.
    settings.setEnabled(true, QStringLiteral("ram"));
    controller.applyEnabledState();
    EXPECT_TRUE(slot->item->isVisible());
    EXPECT_FALSE(slot->hosting->isHiddenWanted());
    EXPECT_EQ(ram->starts, std::vector<double>{2.0});
}

TEST_F(StatusBarControllerTest, PresentingNothingNewChangesNothing) {
    controller.present({});
    // An empty first present creates nothing, not even the gear item.
    EXPECT_TRUE(bar.items().empty()) << "no gear item on a first empty call";

    controller.present({gauge("cpu")});
    // One reading plus the gear item make two.
    ASSERT_EQ(bar.items().size(), 2u);
    const auto again = gauge("cpu");
    controller.present({again});
    controller.present({});
    EXPECT_EQ(bar.items().size(), 2u);
    EXPECT_TRUE(again->starts.empty()) << "a repeated id is never started";

    // Within one batch too: the first widget with an id wins.
    const auto first = gauge("ram");
    const auto second = gauge("ram");
    controller.present({first, second});
    EXPECT_EQ(bar.items().size(), 3u);
    EXPECT_EQ(controller.widgets().size(), 2u);
    EXPECT_EQ(first->starts.size(), 1u);
    EXPECT_TRUE(second->starts.empty());
}

TEST_F(StatusBarControllerTest, ASecondPresentAddsOneItemAndRefreshesTheOpenSettingsWindow) {
    controller.present({gauge("cpu")});
    platform::StatusItem* gear = controller.settingsItem();
    ASSERT_TRUE(gear && gear->button());
    // The gear item's title is the gear sign.
    EXPECT_EQ(gear->button()->title(), QStringLiteral("\u2699"));

    // "Settings…" in the reading's popover opens the window.
    const auto* cpu = controller.slot(QStringLiteral("cpu"));
    QAbstractButton* settingsRow = PopoverContent::settingsButton(cpu->popover->content());
    ASSERT_NE(settingsRow, nullptr);
    settingsRow->click();
    SettingsWindow* window = controller.settingsWindow();
    ASSERT_TRUE(window && window->isVisible());
    // The second present adds one item, keeps the gear item and the open window, and rebuilds the
    // view with a switch for both ids.
    controller.present({gauge("ram")});
    EXPECT_EQ(bar.items().size(), 3u);
    EXPECT_EQ(controller.settingsItem(), gear);
    EXPECT_EQ(controller.settingsWindow(), window);
    const auto* view = qobject_cast<SettingsView*>(window->contentView());
    ASSERT_TRUE(view && view->widgetSwitch(QStringLiteral("cpu")) &&
                view->widgetSwitch(QStringLiteral("ram")));

    // The new view's switches reach the controller.
    view->widgetSwitch(QStringLiteral("ram"))->click();
    EXPECT_FALSE(controller.slot(QStringLiteral("ram"))->item->isVisible());
}

TEST_F(StatusBarControllerTest, TheSettingsWindowOpensBelowTheGearAndStaysTheSameWindow) {
    controller.present({gauge("cpu", 52, "CPU 37%")});
    settle();
    const auto cpu = controller.slot(QStringLiteral("cpu"))->item->button()->itemWindow();
    const auto gear = controller.settingsItem()->button()->itemWindow();
    ASSERT_TRUE(cpu && gear);
    // Items run right to left in creation order, so the gear's right edge is at or left of the
    // reading's left edge.
    EXPECT_LE(gear->frame.x() + gear->frame.width(), cpu->frame.x())
        << "items run right to left in the order made, so the gear sits left of the reading";
    EXPECT_EQ(gear->frame.width(), bar.thickness()) << "a square item";
    EXPECT_TRUE(bar.window()->grab().save(test::renderPath(QStringLiteral("menubar-own-bar.png"))));

    controller.openSettings();
    settle();
    SettingsWindow* window = controller.settingsWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_GE(window->width(), SettingsWindow::kWidth);
    EXPECT_GE(window->height(), SettingsWindow::kHeight);
    const QRectF visible = platform::Screen::main()->visibleFrame();
    // The window's right edge meets the visible frame's right edge. Its frame ends
    // SettingsPlacement::gap short of the gear frame's y.
    const auto placedBelowTheGear = [&] {
        const QRectF frame = window->frameRect();
        // The gear is near the screen's right end, so the window meets that edge.
        EXPECT_NEAR(frame.x() + frame.width(), visible.x() + visible.width(), 0.5);
        EXPECT_NEAR(frame.y() + frame.height(), gear->frame.y() - SettingsPlacement::gap, 0.5);
    };
    placedBelowTheGear();
    EXPECT_TRUE(screenPicture({bar.window(), window})
                    .save(test::renderPath(QStringLiteral("menubar-settings-below-gear.png"))));

    window->close();
    settle();
    EXPECT_FALSE(window->isVisible());
    // Moved away while closed, the same window must come back to its place below the gear when
    // opened again.
    window->move(10, 300);
    controller.openSettings();
    settle();
    EXPECT_EQ(controller.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    placedBelowTheGear();
}

TEST_F(StatusBarControllerTest, CompactModeMovesTheReadingsIntoOneItemAndBack) {
    controller.present({gauge("cpu", 38), gauge("ram", 50)});
    settle();
    const auto* cpu = controller.slot(QStringLiteral("cpu"));
    const auto* ram = controller.slot(QStringLiteral("ram"));
    // A popover is shown first, to check that the mode switch closes it.
    cpu->popover->show(QRectF(0, 0, 10, 10), cpu->hosting.get(), platform::RectEdge::MinY);

    settings.setCompactMenuBar(true);
    controller.applyEnabledState();
    platform::StatusItem* combined = controller.combinedItem();
    ASSERT_TRUE(controller.isCombined() && combined);
    EXPECT_FALSE(cpu->popover->isShown()) << "a switch closes the open popover";
    EXPECT_TRUE(combined->isVisible());
    EXPECT_FALSE(cpu->item->isVisible() || controller.settingsItem()->isVisible());
    EXPECT_EQ(cpu->hosting->parentWidget(), combined->button()->view());
    EXPECT_EQ(cpu->hosting->frame().x(), 2);
    // ram starts at 43 = 2 + 38 + 3: cpu's width plus a 3 gap after the 2 inset.
    EXPECT_EQ(ram->hosting->frame().x(), 43);
    // 2 + 38 + 3 + 50 + 3 + 2 = 98 covers both readings. The length must be greater because the
    // gear glyph follows them.
    EXPECT_GT(combined->length(), 2 + 38 + 3 + 50 + 3 + 2) << "the gear glyph takes the last place";

    settings.setCompactMenuBar(false);
    controller.applyEnabledState();
    EXPECT_FALSE(controller.isCombined() || combined->isVisible());
    EXPECT_TRUE(cpu->item->isVisible());
    // Leaving compact mode returns each hosting view to its own item's button, at its old frame.
    EXPECT_EQ(cpu->hosting->parentWidget(), cpu->item->button()->view());
    EXPECT_EQ(cpu->hosting->frame(), QRectF(2, 0, 38, bar.thickness()));
}
