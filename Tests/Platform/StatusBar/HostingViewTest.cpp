/*
 * Tests the view that hosts a widget inside a status bar button. HostingView keeps a fractional
 * frame over integer widget geometry, measures its root view through FittingSizeProvider, and
 * takes clicks itself. PassthroughHostingView lets clicks through to what lies beneath and reports
 * layout passes through setOnLayout, but does not report a pass caused inside that callback. The
 * last test moves a hosted view between the buttons of a bar, then destroys the bar to check that
 * the view survives.
 */
#include "MenuBar/PassthroughHostingView.h"

#include <OwnBar/OwnStatusBar.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <StatusBar/HostingView.h>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;
using namespace velto::platform;

namespace {

// Text measured in fractions of a point, as a real reading is.
class MeasuredReading : public QWidget, public FittingSizeProvider {
public:
    // The size is fractional on purpose, so any rounding in fittingSize would show.
    QSizeF size{37.2, 16.0};
    QSizeF fittingSize() const override { return size; }
};

} // namespace

TEST(PassthroughHostingView, ReportsALayoutPassWhenItsReadingChanges) {
    QWidget button;
    auto label = std::make_unique<QLabel>(QStringLiteral("4%"));
    QLabel* text = label.get();
    PassthroughHostingView hosting(std::move(label), &button);
    button.show();
    QCoreApplication::processEvents();
    int reports = 0;
    hosting.setOnLayout([&reports] { ++reports; });
    const double before = hosting.fittingSize().width();

    text->setText(QStringLiteral("100%"));
    // processEvents lets the label's new text reach the host before the reports are counted.
    QCoreApplication::processEvents();
    EXPECT_GE(reports, 1);
    EXPECT_GT(hosting.fittingSize().width(), before);
}

TEST(PassthroughHostingView, APassThatOnLayoutCausesIsNotReportedAgain) {
    QWidget button;
    PassthroughHostingView hosting(std::make_unique<QLabel>(QStringLiteral("42%")), &button);
    hosting.setFrame(QRectF(2, 0, 30, 24));
    button.show();
    QCoreApplication::processEvents();

    int reports = 0;
    bool reportingInside = false;
    hosting.setOnLayout([&] {
        ++reports;
        reportingInside = hosting.isReporting();
        // Widening the view runs a layout pass inside this callback.
        hosting.setFrame(QRectF(2, 0, hosting.frame().width() + 10, 24));
    });
    // Trace: the 38-wide frame causes one report. The callback widens the frame to 48, and that
    // pass runs but is not reported, so reports stays 1.
    hosting.setFrame(QRectF(2, 0, 38, 24));

    // The pass inside the callback ran: the root view fills the widened frame.
    EXPECT_EQ(hosting.frame().width(), 48);
    // The root view was resized to the widened frame even though its pass was not reported.
    EXPECT_EQ(hosting.rootView()->width(), 48);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(reportingInside);
    // isReporting is true only while the callback is running.
    EXPECT_FALSE(hosting.isReporting());
    EXPECT_EQ(hosting.frame(), QRectF(2, 0, 48, 24));
}

TEST(HostingView, MeasuresFinelyAndKeepsTheFrameAsAssigned) {
    HostingView hosting(std::make_unique<MeasuredReading>());
    EXPECT_DOUBLE_EQ(hosting.fittingSize().width(), 37.2);

    hosting.setFrame(QRectF(2, 0, 37.2, 24));
    EXPECT_EQ(hosting.frame(), QRectF(2, 0, 37.2, 24));
    // Widget geometry is whole pixels, so the geometry is 37 wide while frame() keeps 37.2.
    EXPECT_EQ(hosting.geometry(), QRect(2, 0, 37, 24));
    // Moved by someone else, the view reports where it really is.
    hosting.setGeometry(10, 0, 20, 24);
    // A direct setGeometry replaces the stored fractional frame.
    EXPECT_EQ(hosting.frame(), QRectF(10, 0, 20, 24));

    // Measurements no one should give come back as zero.
    auto* reading = static_cast<MeasuredReading*>(hosting.rootView());
    reading->size = QSizeF(-3, std::numeric_limits<double>::quiet_NaN());
    // A negative width and a NaN height both come back as a 0 by 0 size.
    EXPECT_EQ(hosting.fittingSize(), QSizeF(0, 0));
}

TEST(HostingView, PassesClicksThroughOnlyWhenAskedTo) {
    QWidget holder;
    HostingView plain(std::make_unique<QLabel>(QStringLiteral("a")), &holder);
    PassthroughHostingView passthrough(std::make_unique<QLabel>(QStringLiteral("b")), &holder);
    plain.setFrame(QRectF(0, 0, 20, 20));
    passthrough.setFrame(QRectF(30, 0, 20, 20));

    // hitTest uses the view's own coordinates. The plain view returns its root, the passthrough
    // view returns nothing, and the parent's childAt agrees with both.
    EXPECT_EQ(plain.hitTest(QPointF(5, 5)), plain.rootView());
    EXPECT_EQ(passthrough.hitTest(QPointF(5, 5)), nullptr);
    EXPECT_EQ(holder.childAt(5, 5), plain.rootView());
    EXPECT_EQ(holder.childAt(35, 5), nullptr);
}

TEST(HostingView, StaysHiddenAcrossSuperviewsAndOutlivesItsButton) {
    auto bar = std::make_unique<OwnStatusBar>();
    StatusBarButton* first = bar->statusItem(40)->button();
    StatusBarButton* second = bar->statusItem(40)->button();
    PassthroughHostingView hosting(std::make_unique<QLabel>(QStringLiteral("42%")));

    first->addSubview(&hosting);
    EXPECT_TRUE(hosting.isVisible());
    // The view is hidden before the move, and that hidden state survives removal and re-adding
    // under another button.
    hosting.setHidden(true);
    hosting.removeFromSuperview();
    EXPECT_EQ(hosting.parentWidget(), nullptr);
    second->addSubview(&hosting);
    EXPECT_EQ(hosting.parentWidget(), second->view());
    EXPECT_TRUE(hosting.isHidden());
    // Each button keeps its own subviews list, and adding the view to the second button removed it
    // from the first.
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(second->subviews(), std::vector<QWidget*>{&hosting});

    hosting.setHidden(false);
    first->addSubview(&hosting);
    EXPECT_TRUE(hosting.isVisible());

    // The bar and its buttons go first; the view is handed back, not deleted.
    QPointer<QWidget> root = hosting.rootView();
    // Destroying the bar unparents the hosted view instead of deleting it. The QPointer would turn
    // null if the root view had been deleted.
    bar.reset();
    EXPECT_EQ(hosting.parentWidget(), nullptr);
    EXPECT_FALSE(root.isNull());
}
