/*
 * Tests RefreshWhileDrawn. A refresh runs on each change of an Observable while its view is
 * painted. While painting is disabled the refresh is only marked owed, and it runs once at the
 * next paint. Share acts as the changing source. The second test shows PercentMenuBarView keeping
 * its percent label current through the same mechanism.
 */
#include <GaugeKit/PercentMenuBarView.h>
#include <GaugeKit/RefreshWhileDrawn.h>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <VeltoPluginKit/Observable.h>
#include <gtest/gtest.h>
#include <memory>

namespace velto {
namespace {

// A reading stored after its observers are told, as a gauge's source stores its snapshot.
class Share final : public Observable {
public:
    // Observers are told before the value is stored, so each test lets posted events run
    // (nextTurn) before it checks what a refresh saw.
    void set(double value) {
        notifyWillChange();
        m_value = value;
    }
    double value() const { return m_value; }

private:
    double m_value = 0.0;
};

// Dispatches only events already posted, which is where the change notices land, without waiting
// on the window system.
void nextTurn() {
    QCoreApplication::sendPostedEvents();
}

// A bar's button stand-in holding one view, shown so that it is painted.
struct ShownButton {
    QWidget button;
    // A fixed size and show() let qWaitForWindowExposed confirm the window is exposed before any
    // paint is counted.
    ShownButton() {
        button.resize(120, 24);
        button.show();
    }
};

TEST(RefreshWhileDrawnTest, RefreshesOnChangeOnlyWhileDrawnAndOnceOnItsNextPaint) {
    Share share;
    ShownButton shown;
    auto* view = new QWidget(&shown.button);
    view->resize(60, 24);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.button));
    int refreshes = 0;
    auto* follower = new RefreshWhileDrawn(*view, &share, [&] { ++refreshes; });

    share.set(0.1);
    nextTurn();
    EXPECT_EQ(refreshes, 1) << "a drawn view follows every change";
    EXPECT_FALSE(follower->isOwed());

    // The tray shows the item as a picture: the button, and every view in it, stops painting.
    shown.button.setUpdatesEnabled(false);
    // Two changes while unseen still leave a single owed refresh, which runs once below.
    share.set(0.2);
    nextTurn();
    share.set(0.3);
    nextTurn();
    EXPECT_EQ(refreshes, 1) << "no one draws the view: nothing is refreshed";
    EXPECT_TRUE(follower->isOwed());

    shown.button.setUpdatesEnabled(true);
    // repaint() paints synchronously, so the owed refresh is counted at once, with no nextTurn
    // needed.
    view->repaint();
    EXPECT_EQ(refreshes, 2) << "the owed refresh runs once, at the first paint";
    EXPECT_FALSE(follower->isOwed());
    view->repaint();
    EXPECT_EQ(refreshes, 2) << "a paint with nothing owed refreshes nothing";

    share.set(0.4);
    nextTurn();
    EXPECT_EQ(refreshes, 3);
}

TEST(RefreshWhileDrawnTest, APercentViewLeftUnseenShowsTheLatestShareOnceDrawnAgain) {
    auto share = std::make_shared<Share>();
    ShownButton shown;
    // The lambda captures a raw pointer, so it holds no second shared ownership of the share.
    const Share* raw = share.get();
    auto* view = new PercentMenuBarView(
        QStringLiteral("cpu"), share, [raw] { return raw->value(); }, &shown.button);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.button));
    // The percent label is the one ending in '%'; trimmed() drops the three-wide padding, so "
    // 25%" compares as "25%".
    const auto shownText = [view] {
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->text().endsWith(QLatin1Char('%')))
                return label->text();
        return QString();
    };
    share->set(0.25);
    nextTurn();
    EXPECT_EQ(shownText().trimmed(), QStringLiteral("25%"));

    shown.button.setUpdatesEnabled(false);
    share->set(0.75);
    nextTurn();
    EXPECT_EQ(shownText().trimmed(), QStringLiteral("25%")) << "unseen, the view is left as it was";

    shown.button.setUpdatesEnabled(true);
    view->repaint();
    EXPECT_EQ(shownText().trimmed(), QStringLiteral("75%"));
}

} // namespace
} // namespace velto
