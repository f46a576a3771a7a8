// A row's "End process" clicked as a person does, in a popover: real X input from
// xdotool on an Xvfb display, the right-click's menu and the confirmation, with the
// popover as the own bar shows it (a popup holding the pointer) and as the tray shows
// it (a window that watches presses on the side).

#include "ProcessFixture.h"
#include "ProcessViews/TopProcessesSection.h"
#include "SleepingChild.h"

#include <Popovers/Popover.h>
#include <Popovers/PopoverWindow.h>
#include <Popovers/RootPressWatcher.h>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

// OwnBar shows the popover as a Qt::Popup holding the pointer; Tray leaves the pointer to other
// clients and relies on the root press watcher for presses outside the popover.
enum class Mode { OwnBar, Tray };

class TopProcessesEndToEnd : public testing::TestWithParam<Mode> {
protected:
    // Skips unless the platform is xcb, and in Tray mode unless the shared RootPressWatcher
    // exists.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display; run through Tests/Support/under-xvfb";
        if (GetParam() == Mode::Tray && !platform::RootPressWatcher::shared())
            GTEST_SKIP() << "the X server lacks XInput 2.2";
        // The pointer mode is global to PopoverWindow, so TearDown puts it back to false, leaving
        // the next parameter and later tests in OwnBar behaviour.
        platform::PopoverWindow::setPointerLeftToOthers(GetParam() == Mode::Tray);
        // The child is forked while the fixture is built, and a pid of zero or less means the fork
        // failed.
        ASSERT_GT(child.pid(), 0);
    }
    void TearDown() override { platform::PopoverWindow::setPointerLeftToOthers(false); }

    // Moves and clicks the real pointer through xdotool, so the X server delivers the press as it
    // would from a person; button 3 is the right button and 1 the left. A non-zero exit fails the
    // test.
    static void click(const QPoint& at, int button) {
        const int status = QProcess::execute(QStringLiteral("xdotool"),
                                             {QStringLiteral("mousemove"), QString::number(at.x()),
                                              QString::number(at.y()), QStringLiteral("click"),
                                              QString::number(button)});
        ASSERT_EQ(status, 0) << "xdotool failed";
    }
    /// The screen around the popover, as process-<what>-<bar>.png.
    static void shoot(const char* what) {
        // Grabs the whole root window and saves a 500 by 400 crop from x 250, the area around the
        // reading placed at x 400.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString file =
            QStringLiteral("process-%1-%2.png")
                .arg(QLatin1String(what),
                     GetParam() == Mode::Tray ? QStringLiteral("tray") : QStringLiteral("own-bar"));
        EXPECT_TRUE(screen.copy(QRect(250, 0, 500, 400)).save(test::renderPath(file)));
    }
    /// Whether the screen shows @p window where it lies, not something above it.
    static bool onTop(QWidget& window) {
        // Both images are converted to RGB32 so that only colour is compared. Pixels that fall off
        // the screen fail valid and count as different.
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
        const QImage own = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = window.mapToGlobal(QPoint(0, 0));
        int same = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                same += screen.valid(at.x() + x, at.y() + y) &&
                        screen.pixel(at.x() + x, at.y() + y) == own.pixel(x, y);
        // More than nine in ten pixels must match: a 100 by 1000 menu needs over 90,000 matching
        // pixels.
        return same > own.width() * own.height() * 9 / 10;
    }
    static QPoint middle(const QWidget* widget) {
        return widget->mapToGlobal(widget->rect().center());
    }

    // If the test did not reap the sleep, the Child destructor kills and reaps it.
    test::Child child;
    test::FixtureRoot root;
};

TEST_P(TopProcessesEndToEnd, RightClickEndProcessAndConfirmWhileThePopoverStaysOpen) {
    // Lists the real child under its real pid and start time, so the section's check that the pid
    // still names that process passes. Its 5000 pages put it ahead of init's 100 in the memory
    // ranking.
    test::writeProcess(root, {.pid = child.pid(),
                              .comm = "sleep",
                              .startTime = child.startTime(),
                              .residentPages = 5000,
                              .uid = ::getuid(),
                              .commandLine = {}});
    test::writeProcess(
        root,
        {.pid = 1, .comm = "init", .residentPages = 100, .uid = ::getuid(), .commandLine = {}});

    // The reading that the popover hangs below: a 60 by 22 window at the top edge, at x 400.
    QWidget reading;
    reading.setFixedSize(60, 22);
    reading.move(400, 0);
    reading.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reading));

    TopProcessesSection::Options options;
    options.ranking = ProcessRanking::Memory;
    options.rootFolder = root.folder();
    // A 0.2 second interval keeps the section walking the process tree while the test waits.
    options.interval = [] { return 0.2; };
    auto content = std::make_unique<QWidget>();
    content->setFixedWidth(260);
    auto* section = new TopProcessesSection(std::move(options));
    (new QVBoxLayout(content.get()))->addWidget(section);
    platform::Popover popover;
    popover.setContent(std::move(content));
    popover.setBehavior(platform::Popover::Behavior::Transient);
    popover.show(QRectF(reading.rect()), &reading, platform::RectEdge::MinY);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    QTest::qWait(200);
    ASSERT_TRUE(section->isSampling());
    // The tray's popover holds no pointer: the menu's presses are seen on the side.
    EXPECT_EQ(popover.window()->windowType() == Qt::Popup, GetParam() == Mode::OwnBar);
    ASSERT_EQ(section->rows().size(), 2u);
    ASSERT_EQ(section->rows()[0].name, QStringLiteral("sleep"));

    // Button 3 is the right-click that opens the first row's menu.
    click(middle(section->rowWidget(0)), 3);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return section->menu() && section->menu()->isVisible(); }, 3000))
        << "a right-click on the row opens its menu";
    QTest::qWait(200);
    EXPECT_TRUE(popover.isShown()) << "the menu opens inside the popover";
    EXPECT_TRUE(onTop(*section->menu())) << "the popover stays below its own menu";
    shoot("menu");
    QMenu* menu = section->menu();
    // Only End is offered, since ForceQuit comes only five seconds after an End is sent.
    ASSERT_EQ(menu->actions().size(), 1);
    const QRect item = menu->actionGeometry(menu->actions()[0]);
    click(menu->mapToGlobal(item.center()), 1);

    auto* confirm = section->findChild<QPushButton*>(QStringLiteral("confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->isVisible(); }, 3000));
    QTest::qWait(200);
    EXPECT_TRUE(popover.isShown()) << "choosing from the menu leaves the popover open";
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("question"))->text(),
              QStringLiteral("End \u201Csleep\u201D (process %1)?").arg(child.pid()));
    shoot("confirm");

    click(middle(confirm), 1);
    std::optional<int> status;
    // ended() reaps the child once it has ended, and the lambda keeps the status as it is
    // returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (status = child.ended()).has_value(); }, 3000));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    QTest::qWait(200);
    EXPECT_TRUE(popover.isShown()) << "confirming leaves the popover open";
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("outcome"))->text(),
              QStringLiteral("\u201Csleep\u201D was asked to quit."));

    // A click elsewhere still closes it.
    click(QPoint(900, 500), 1);
    // The point 900, 500 lies outside the popover, and a Transient popover closes on it; the
    // section then stops sampling once hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover.isShown(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section->isSampling(); }, 1000));
}

// Names the instances OwnBar and Tray so the parameter reads in test output.
INSTANTIATE_TEST_SUITE_P(BothBars, TopProcessesEndToEnd, testing::Values(Mode::OwnBar, Mode::Tray),
                         [](const testing::TestParamInfo<Mode>& mode) {
                             return mode.param == Mode::Tray ? "Tray" : "OwnBar";
                         });

} // namespace
} // namespace velto
