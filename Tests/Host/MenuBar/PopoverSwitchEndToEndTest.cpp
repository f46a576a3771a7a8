// Popovers of velto's own bar clicked as a person does: real X input from
// xdotool on an Xvfb display, through the X server, Qt's xcb platform, the
// popup's pointer grab and the bar's buttons.

#include <Host/MenuBar/ControllerOn.h>
#include <Host/MenuBar/MenuBarGauges.h>
#include <MenuBar/PassthroughHostingView.h>
#include <OwnBar/OwnStatusBar.h>
#include <Popovers/Popover.h>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

using namespace velto;
using test::gauge;

namespace {

class PopoverSwitchEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display; run through Tests/Support/under-xvfb";
        controller.present({gauge("cpu", 0, "CPU 37%"), gauge("ram", 0, "RAM 61%")});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(own.bar.window()));
        QTest::qWait(200);
    }

    const platform::Popover& popover(const char* id) const {
        return *controller.slot(QString::fromLatin1(id))->popover;
    }

    // One click by the X server at the middle of the reading, wherever it sits.
    void click(const char* id) const {
        const QWidget* reading = controller.slot(QString::fromLatin1(id))->hosting.get();
        const QPoint middle = reading->mapToGlobal(reading->rect().center());
        const int status = QProcess::execute(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_EQ(status, 0) << "xdotool failed";
    }

    // Only @p id's popover is open (none for null), and stays so for a while.
    bool onlyShown(const char* id) const {
        const auto holds = [&] {
            for (const char* each : {"cpu", "ram"})
                if (popover(each).isShown() != (id && qstrcmp(id, each) == 0))
                    return false;
            return true;
        };
        if (!QTest::qWaitFor(holds, 3000))
            return false;
        QTest::qWait(300);
        return holds();
    }

    test::ControllerOn<platform::OwnStatusBar> own{QStringLiteral("org.velto.popover-switch")};
    StatusBarController& controller = own.controller;
};

} // namespace

TEST_F(PopoverSwitchEndToEnd, OneClickOnAnotherReadingSwitchesAndOneOnTheSameCloses) {
    click("cpu");
    ASSERT_TRUE(onlyShown("cpu"));
    EXPECT_TRUE(own.shower.hasClickAwayMonitor());

    click("ram");
    ASSERT_TRUE(onlyShown("ram")) << "one click on the RAM reading opens its popover";
    EXPECT_TRUE(own.shower.hasClickAwayMonitor());
    // The bar and the popover below the RAM reading, as the screen shows them.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(screen.copy(QRect(0, 0, screen.width(), 200))
                    .save(test::renderPath(QStringLiteral("popover-switched-to-ram.png"))));

    click("ram");
    EXPECT_TRUE(onlyShown(nullptr)) << "a click on the open reading only closes it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !own.shower.hasClickAwayMonitor(); }, 2000));

    // And back the other way, from RAM to CPU.
    click("ram");
    ASSERT_TRUE(onlyShown("ram"));
    click("cpu");
    EXPECT_TRUE(onlyShown("cpu"));
    click("cpu");
    EXPECT_TRUE(onlyShown(nullptr));
}

// In compact mode every reading sits in one item with one button: a click on
// another reading of it switches too, and one on the open reading closes.
TEST_F(PopoverSwitchEndToEnd, InTheCombinedItemOneClickSwitchesBetweenItsReadings) {
    own.settings.setCompactMenuBar(true);
    controller.applyEnabledState();
    ASSERT_TRUE(controller.isCombined());
    QTest::qWait(200);

    click("cpu");
    ASSERT_TRUE(onlyShown("cpu"));
    click("ram");
    EXPECT_TRUE(onlyShown("ram"));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(
        screen.copy(QRect(0, 0, screen.width(), 200))
            .save(test::renderPath(QStringLiteral("popover-switched-in-combined-item.png"))));
    click("ram");
    EXPECT_TRUE(onlyShown(nullptr));
}
