/*
 * Exercises the app's own status bar window against the real primary screen. statusItem() adds
 * items laid out right to left at the top right of the available area. Each item's frame() is in
 * the menu bar's y-up coordinates, while qtGeometry() is the window's rectangle in Qt's y-down
 * coordinates. The tests cover hiding, relayout only on real changes, variable items sized by
 * their title or subviews, moving off screen and back, click routing past a hosted reading, and a
 * saved render. Each test builds its own bar.
 */
#include "MenuBar/PassthroughHostingView.h"

#include <OwnBar/OwnStatusBar.h>
#include <OwnBar/OwnStatusBarButton.h>
#include <OwnBar/OwnStatusItem.h>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <Support/TestEnvironment.h>
#include <VeltoPluginKit/SystemSymbol.h>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::platform;

namespace {

// A reading that counts the mouse presses that reach it.
class PressCountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Stays 0 when presses pass through the label to the button beneath it.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        QLabel::mousePressEvent(event);
    }
};

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The top of the free area in the menu bar rules' coordinates (y up).
double topInRules(double thickness) {
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // Turns the available area's top edge into y-up terms. For example, a 982-high primary screen
    // at y 0 whose available area starts at 0 puts a 24-thick strip at 982-0-24 = 958.
    return primary.y() + primary.height() - available().y() - thickness;
}

void click(OwnStatusBar& bar, QPoint barPoint) {
    // barPoint is in the bar window's own coordinates. processEvents lets the press and the
    // release reach the buttons before the caller checks.
    QTest::mouseClick(bar.window()->windowHandle(), Qt::LeftButton, {}, barPoint);
    QCoreApplication::processEvents();
}

} // namespace

TEST(OwnStatusBar, LaysItemsOutRightToLeftAtTheTopRightOfThePrimaryScreen) {
    OwnStatusBar bar;
    StatusItem* reading = bar.statusItem(42);
    StatusItem* gear = bar.statusItem(StatusItem::kSquareLength);
    const double right = available().x() + available().width();

    EXPECT_TRUE(bar.window()->isVisible());
    // Two items make 42 + gap 4 + square 24 = 70, so the window starts 70 in from the right of the
    // available area.
    EXPECT_EQ(bar.qtGeometry(), QRectF(right - 70, available().y(), 70, 24));
    EXPECT_EQ(reading->frame(), QRectF(right - 42, topInRules(24), 42, 24));
    // The square gear, added second, sits to the left of the reading, at right - 42 - 4 - 24.
    EXPECT_EQ(gear->frame(), QRectF(right - 42 - 4 - 24, topInRules(24), 24, 24));
    // The button's itemWindow repeats the item's frame and names the primary screen it is on.
    ASSERT_TRUE(gear->button()->itemWindow().has_value());
    EXPECT_EQ(gear->button()->itemWindow()->frame, gear->frame());
    ASSERT_TRUE(gear->button()->itemWindow()->screen.has_value());
    EXPECT_EQ(gear->button()->itemWindow()->screen->qtScreen(), QGuiApplication::primaryScreen());
}

TEST(OwnStatusBar, AHiddenItemGivesUpItsPlaceAndAnEmptyBarHides) {
    OwnStatusBar bar;
    StatusItem* reading = bar.statusItem(42);
    StatusItem* gear = bar.statusItem(StatusItem::kSquareLength);
    const double right = available().x() + available().width();

    reading->setVisible(false);
    EXPECT_FALSE(reading->frame().has_value());
    // A hidden item has neither a frame nor an item window, and the gear slides over to the right
    // edge.
    EXPECT_FALSE(reading->button()->itemWindow().has_value());
    EXPECT_EQ(gear->frame(), QRectF(right - 24, topInRules(24), 24, 24));

    gear->setVisible(false);
    // With no visible item the window hides and its geometry is empty. Showing an item again
    // brings both back.
    EXPECT_FALSE(bar.window()->isVisible());
    EXPECT_TRUE(bar.qtGeometry().isEmpty());

    reading->setVisible(true);
    EXPECT_TRUE(bar.window()->isVisible());
    EXPECT_EQ(reading->frame(), QRectF(right - 42, topInRules(24), 42, 24));
}

TEST(OwnStatusBar, AssigningTheCurrentLengthOrVisibilityMovesNothing) {
    OwnStatusBar bar;
    auto* item = static_cast<OwnStatusItem*>(bar.statusItem(42));
    int laidOut = 0;
    // The setLaidOut callback counts layout passes, to prove that assigning unchanged values runs
    // none.
    bar.setLaidOut([&] { ++laidOut; });

    item->setLength(42);
    item->setVisible(true);
    EXPECT_EQ(laidOut, 0);
    EXPECT_EQ(item->lengthAssignments(), 1);

    item->setLength(50.5);
    EXPECT_EQ(laidOut, 1);
    EXPECT_EQ(item->length(), 50.5);
    // A fractional length is kept as given in both the length and the frame width.
    EXPECT_EQ(item->frame()->width(), 50.5);
}

TEST(OwnStatusBar, AVariableItemFollowsItsTitleAndItsSubviews) {
    OwnStatusBar bar;
    StatusItem* item = bar.statusItem(StatusItem::kVariableLength);
    item->button()->setTitle(QStringLiteral("velto"));
    const double titled = item->frame()->width();
    EXPECT_GT(titled, 8.0 + 10.0);

    PassthroughHostingView hosting(std::make_unique<QLabel>(QStringLiteral("42%")));
    item->button()->addSubview(&hosting);
    hosting.setFrame(QRectF(2, 0, 60, 24));
    // The item's width follows the subview's right edge: x 2 plus width 60 gives 62, and later 2 +
    // 80 gives 82.
    EXPECT_EQ(item->frame()->width(), 62);
    // A subview moved by its owner resizes the item with it.
    hosting.setFrame(QRectF(2, 0, 80, 24));
    EXPECT_EQ(item->frame()->width(), 82);
}

TEST(OwnStatusBar, EveryButtonIsShownAgainWhenTheBarMovesOffScreenAndBack) {
    // A variable item first: its reading hidden with the window asks for a new
    // place while the buttons after it are still being hidden.
    OwnStatusBar bar;
    StatusItem* reading = bar.statusItem(StatusItem::kVariableLength);
    QLabel label(QStringLiteral("42%"));
    label.setGeometry(2, 0, 40, 24);
    reading->button()->addSubview(&label);
    StatusItem* fixed = bar.statusItem(44);
    ASSERT_TRUE(bar.window()->isVisible());

    for (const bool offScreen : {true, false}) {
        // In both directions, moving off screen or back on, neither the window, any button nor the
        // hosted label may end up hidden.
        bar.setOffScreen(offScreen);
        EXPECT_TRUE(bar.window()->isVisible());
        for (StatusItem* item : {reading, fixed})
            EXPECT_TRUE(static_cast<OwnStatusBarButton*>(item->button())->isVisible())
                << "off screen: " << offScreen;
        // The hosted label, a child of the variable item's button, must be visible as well.
        EXPECT_TRUE(label.isVisible());
    }
}

TEST(OwnStatusBar, AClickOnAHostedReadingReachesTheButtonNotTheReading) {
    OwnStatusBar bar;
    StatusItem* reading = bar.statusItem(42);
    StatusItem* gear = bar.statusItem(StatusItem::kSquareLength);
    auto label = std::make_unique<PressCountingLabel>(QStringLiteral("42%"));
    PressCountingLabel* text = label.get();
    PassthroughHostingView hosting(std::move(label));
    reading->button()->addSubview(&hosting);
    // Inside the reading's button the hosted view spans x 2 to 40. The click at strip x 50 is
    // button x 22, which lands on the label.
    hosting.setFrame(QRectF(2, 0, 38, 24));

    std::vector<StatusBarButton*> clicked;
    const auto record = [&clicked](StatusBarButton& sender) { clicked.push_back(&sender); };
    reading->button()->setAction(record);
    gear->button()->setAction(record);

    // The strip is 70 wide: the gear at [0, 24), a gap, the reading at [28, 70).
    click(bar, QPoint(50, 12));
    click(bar, QPoint(10, 12));
    // x 26 is in the 4-wide gap, so no action may run.
    click(bar, QPoint(26, 12));
    EXPECT_EQ(clicked, (std::vector<StatusBarButton*>{reading->button(), gear->button()}));
    // The label never saw a press, because the passthrough view let the click go to the button.
    EXPECT_EQ(text->presses, 0);

    // itemAt takes global Qt coordinates, so the same strip points are offset by the window's
    // top-left corner.
    const QPointF origin = bar.qtGeometry().topLeft();
    EXPECT_EQ(bar.itemAt(origin + QPointF(50, 12)), reading);
    EXPECT_EQ(bar.itemAt(origin + QPointF(10, 12)), gear);
    EXPECT_EQ(bar.itemAt(origin + QPointF(26, 12)), nullptr);

    // Hidden, the reading neither takes clicks nor is found.
    reading->setVisible(false);
    clicked.clear();
    // Once the reading is hidden the strip holds only the gear at [0, 24), so x 10 reaches the
    // gear and the reading's action stays uncalled.
    click(bar, QPoint(10, 12));
    EXPECT_EQ(clicked, (std::vector<StatusBarButton*>{gear->button()}));
}

TEST(OwnStatusBar, RendersAReadingAndTheGear) {
    OwnStatusBar bar;
    StatusItem* reading = bar.statusItem(StatusItem::kVariableLength);
    StatusItem* gear = bar.statusItem(StatusItem::kSquareLength);
    auto label = std::make_unique<QLabel>(QStringLiteral("42%"));
    label->setAlignment(Qt::AlignCenter);
    PassthroughHostingView hosting(std::move(label));
    reading->button()->addSubview(&hosting);
    // The width is rounded up to whole pixels so the grabbed picture's size is exact.
    const double width = std::ceil(hosting.fittingSize().width());
    hosting.setFrame(QRectF(2, 0, width, bar.thickness()));
    reading->setLength(width + 4);
    gear->button()->setImage(SystemSymbol::pixmap(
        QStringLiteral("gearshape"), 16, bar.window()->palette().color(QPalette::WindowText)));
    // Lets pending layout and painting run before the window is grabbed.
    QCoreApplication::processEvents();

    const QPixmap picture = bar.window()->grab();
    // Trace: the reading's length is width + 4, then comes the gap of 4, then the 24-wide gear,
    // all 24 high.
    EXPECT_EQ(picture.size(), QSize(static_cast<int>(width) + 4 + 4 + 24, 24));
    EXPECT_TRUE(picture.save(test::renderPath(QStringLiteral("own-bar.png"))));
}
