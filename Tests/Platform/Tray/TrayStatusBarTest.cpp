/*
 * Runs TrayStatusBar against a fake StatusNotifierWatcher on the session bus and checks what a
 * host would read there. Each test joins the fixture's watcher (or leaves it out), builds a bar,
 * and adds items through addReading or through a controller. It then waits with waitUntil for the
 * registrations before reading properties through itemProperty and iconPixmap. The helpers cast
 * each StatusItem to TrayStatusItem to reach its exported StatusNotifierItem, whose counters show
 * how often icons were drawn and sent. The watcher's join, leave, refusal and host announcement
 * move the bar between the tray and its own bar.
 */
#include "FakePicture.h"
#include "FakeTrayWatcher.h"
#include "InkBounds.h"
#include "MenuBar/DisplayEnvironment.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBar/StatusBarController.h"
#include "Plugins/PluginLoader.h"
#include "Settings/SettingsStore.h"
#include "TrayBusCalls.h"
#include "TrayBusTypes.h"

#include <Host/MenuBar/ControllerOn.h>
#include <Host/MenuBar/MenuBarGauges.h>
#include <OwnBar/OwnStatusBar.h>
#include <OwnBar/OwnStatusBarButton.h>
#include <OwnBar/OwnStatusItem.h>
#include <Popovers/Popover.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <ReadingGauges.h>
#include <StatusBar/StatusBarButton.h>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <Tray/StatusNotifierItem.h>
#include <Tray/StatusNotifierTypes.h>
#include <Tray/TrayIcons.h>
#include <Tray/TrayStatusBar.h>
#include <Tray/TrayStatusItem.h>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::platform;

namespace {

using test::callItem;
using test::FakePicture;
using test::inkBounds;
using test::itemProperty;
using test::registerTrayTypes;
using test::waitUntil;

// Registers the D-Bus types before demarshalling, since qdbus_cast of the property needs
// TrayPixmapList to be known to QtDBus.
TrayPixmapList iconPixmap(const QString& service) {
    registerTrayTypes();
    return qdbus_cast<TrayPixmapList>(itemProperty(service, QStringLiteral("IconPixmap")));
}

// Activate carries the x and y the host reports for the click, which the bar uses to place a
// popover. The point 0,0 is the "no place given" case tested below.
void activate(const QString& service, int x, int y) {
    callItem(service, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
             {x, y});
}

// item points into the bar and label points into owned. The unique_ptr keeps the label alive as
// long as the ItemView.
struct ItemView {
    StatusItem* item;
    // Subviews belong to whoever adds them.
    std::unique_ptr<QLabel> owned;
    QLabel* label;
};

// A widget item as the host makes it: a variable-length item holding a reading.
ItemView addReading(TrayStatusBar& bar, const QString& text, const QString& name) {
    // A variable-length item sized by its content, unlike the square gear item made below.
    StatusItem* item = bar.statusItem(StatusItem::kVariableLength);
    // The autosave name comes back as the exported Id, for example velto.widget.cpu.
    item->setAutosaveName(QStringLiteral("velto.widget.") + name);
    auto label = std::make_unique<QLabel>(text);
    label->setToolTip(name);
    // The label is 40×24, wider than tall, so without a picture it is offered both as squares and
    // as drawn.
    label->setGeometry(2, 0, 40, 24);
    item->button()->addSubview(label.get());
    QLabel* view = label.get();
    return {item, std::move(label), view};
}

TrayToolTip toolTipOf(const QString& service) {
    registerTrayTypes();
    return qdbus_cast<TrayToolTip>(itemProperty(service, QStringLiteral("ToolTip")));
}

QString serviceOf(StatusItem* item) {
    // The static_cast holds only for items made by a TrayStatusBar. With no exported item the name
    // is empty.
    auto* trayItem = static_cast<TrayStatusItem*>(item);
    return trayItem->exported() ? trayItem->exported()->serviceName() : QString();
}

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
public:
    // The filter is installed on construction, so only paints after that point are counted.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Every event is passed on, so counting never swallows a paint.
        return QObject::eventFilter(watched, event);
    }
};

// Sets @p text on @p label and turns the loop as a repaint would need.
void changeAndSettle(QLabel& label, const QString& text) {
    label.setText(text);
    // A predicate that never holds makes waitUntil a plain 100 ms turn of the event loop, long
    // enough for deferred repaints and tray updates.
    waitUntil([] { return false; }, 100);
}

class TrayStatusBarTest : public testing::Test {
protected:
    // Each test gets a fresh fake watcher. Tests that never call join() see the bar with no
    // watcher at all.
    test::FakeTrayWatcher watcher;
};

} // namespace

TEST_F(TrayStatusBarTest, WithoutAWatcherTheItemsStayOnTheOwnBar) {
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    // One turn of the loop lets the bar settle. With no watcher it stays on its own bar.
    QCoreApplication::processEvents();

    EXPECT_FALSE(bar.isInTray());
    // reportsItemFrames is true while the own bar places the items and false in the tray, as the
    // next test shows.
    EXPECT_TRUE(bar.reportsItemFrames());
    EXPECT_FALSE(bar.ownBar().isOffScreen());
    EXPECT_TRUE(bar.ownBar().window()->isVisible());
    EXPECT_TRUE(cpu.item->frame().has_value());
    EXPECT_TRUE(watcher.registered().isEmpty());
}

TEST_F(TrayStatusBarTest, ItemsRegisterAndShowTheirPicture) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    auto picture = std::make_shared<FakePicture>(42);
    // FakePicture(42) supplies the label 42%, the guide 88% and the tool tip Load: 42% that are
    // read back below.
    cpu.item->setPicture(picture);
    StatusItem* gear = bar.statusItem(StatusItem::kSquareLength);
    gear->button()->setTitle(QStringLiteral("\u2699"));

    // Two registrations: the cpu reading and the gear.
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 2; }));
    EXPECT_TRUE(bar.isInTray());
    EXPECT_FALSE(bar.reportsItemFrames());
    // In the tray the own bar still exists but sits off screen.
    EXPECT_TRUE(bar.ownBar().isOffScreen());
    const QString service = serviceOf(cpu.item);
    EXPECT_TRUE(watcher.registered().contains(service));
    // Service names begin with the interface name and the process id, so every name this process
    // owns can be found by that prefix.
    EXPECT_TRUE(service.startsWith(
        QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())));

    EXPECT_EQ(itemProperty(service, QStringLiteral("Id")).toString(),
              QStringLiteral("velto.widget.cpu"));
    EXPECT_EQ(itemProperty(service, QStringLiteral("Category")).toString(),
              QStringLiteral("Hardware"));
    EXPECT_EQ(itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(itemProperty(service, QStringLiteral("ItemIsMenu")).toBool(), false);
    EXPECT_EQ(itemProperty(service, QStringLiteral("Title")).toString(), QStringLiteral("cpu"));
    // The words are the picture's, not the text the view happens to show.
    EXPECT_EQ(itemProperty(service, QStringLiteral("XAyatanaLabel")).toString(),
              QStringLiteral("42%"));
    // The guide turns each digit into 8, so 42% gives 88%: the widest text of that length.
    EXPECT_EQ(itemProperty(service, QStringLiteral("XAyatanaLabelGuide")).toString(),
              QStringLiteral("88%"));
    const TrayToolTip toolTip = toolTipOf(service);
    EXPECT_EQ(toolTip.title, QStringLiteral("cpu"));
    EXPECT_EQ(toolTip.text, QStringLiteral("Load: 42%"));
    // The gear reports SystemServices where the cpu reading reports Hardware.
    EXPECT_EQ(itemProperty(serviceOf(gear), QStringLiteral("Category")).toString(),
              QStringLiteral("SystemServices"));

    // Every image is the picture's, at each size hosts ask for.
    EXPECT_EQ(iconPixmap(service),
              TrayIcons::ofPicture(FakePicture(42), TrayIcons::screensRatio()));
    // The gear has no picture: it is square already, so it is offered as drawn.
    EXPECT_EQ(iconPixmap(serviceOf(gear)).size(), 4);
}

// A plug-in that hands over no readings gives its item no picture: the tray
// still shows it, as its view is drawn.
TEST_F(TrayStatusBarTest, AnItemWithoutAPictureShowsItsButtonAsDrawn) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView view = addReading(bar, QStringLiteral("37%"), QStringLiteral("third"));
    view.item->setLength(44);
    // setLength(44) fixes the item's width. With no picture it still registers and reports Active.
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 1; }));
    const QString service = serviceOf(view.item);
    EXPECT_EQ(itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(itemProperty(service, QStringLiteral("Title")).toString(), QStringLiteral("third"));
    // With no picture there are no words for the host, so the label is empty.
    EXPECT_EQ(itemProperty(service, QStringLiteral("XAyatanaLabel")).toString(), QString());

    const TrayPixmapList pixmaps = iconPixmap(service);
    // Eight images: four squares first, then four copies of the view as drawn.
    ASSERT_EQ(pixmaps.size(), 8);
    for (int i = 0; i < 4; ++i) {
        const int height = TrayIcons::kHeights[std::size_t(i)];
        EXPECT_EQ(QSize(pixmaps[i].width, pixmaps[i].height), QSize(height, height));
        EXPECT_EQ(pixmaps[i + 4].height, height);
        const QRect ink = inkBounds(pixmaps[i + 4].toImage());
        // Ink at least half the height wide shows the text kept its width instead of being
        // squeezed into a square.
        EXPECT_GE(ink.width(), height / 2) << "the text as drawn, at " << height;
    }
    // Saves one of the as-drawn copies, named for height 22, for a person to look at.
    pixmaps[5].toImage().save(test::renderPath(QStringLiteral("tray-without-readings-22.png")));

    // The same drawing again sends nothing; another text is drawn anew.
    StatusNotifierItem& exported = *static_cast<TrayStatusItem*>(view.item)->exported();
    // newIconCount counts icon changes sent to hosts. A repaint with the same text must leave it
    // as it was.
    const int icons = exported.newIconCount();
    view.label->repaint();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(exported.newIconCount(), icons);
    view.label->setText(QStringLiteral("58%"));
    // A new text draws differently, so exactly one more icon goes out.
    ASSERT_TRUE(waitUntil([&] { return exported.newIconCount() == icons + 1; }));
    EXPECT_NE(iconPixmap(service), pixmaps);
}

TEST_F(TrayStatusBarTest, APictureIsDrawnAgainOnlyWhenItsFaceChanged) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    auto picture = std::make_shared<FakePicture>(37);
    cpu.item->setPicture(picture);
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 1; }));
    auto& trayItem = *static_cast<TrayStatusItem*>(cpu.item);
    StatusNotifierItem& exported = *trayItem.exported();
    // The first icon may arrive after registration, so wait for it before taking the baseline
    // counts.
    ASSERT_TRUE(waitUntil([&] { return !exported.icon().isEmpty(); }));
    const TrayPixmapList before = iconPixmap(exported.serviceName());
    const int icons = exported.newIconCount();
    // drawnCount counts the item's renders and picture->icons counts the picture's own draws. Both
    // must hold still in the next step.
    const int drawn = trayItem.drawnCount();
    const int asked = picture->icons;

    // A change notice that changes nothing shown draws nothing and sends nothing, and
    // neither do repaints of the view the item carries.
    cpu.item->pictureChanged();
    // While a picture is set, the label's text is not what the tray shows, so changing it must not
    // draw.
    cpu.label->setText(QStringLiteral("38%"));
    cpu.label->repaint();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(exported.newIconCount(), icons);
    EXPECT_EQ(trayItem.drawnCount(), drawn);
    EXPECT_EQ(picture->icons, asked);

    picture->value = 58;
    cpu.item->pictureChanged();
    // Two notices in the same turn are merged into one draw and one send.
    cpu.item->pictureChanged();
    ASSERT_TRUE(waitUntil([&] { return exported.newIconCount() == icons + 1; }));
    EXPECT_EQ(trayItem.drawnCount(), drawn + 1) << "two notices in one turn draw once";
    EXPECT_NE(iconPixmap(exported.serviceName()), before);
    EXPECT_EQ(exported.label(), QStringLiteral("58%"));

    // A hidden item is not drawn; it turns passive and stays registered.
    cpu.item->setVisible(false);
    // Hiding turns the item Passive instead of unregistering it.
    ASSERT_TRUE(waitUntil([&] { return exported.status() == QStringLiteral("Passive"); }));
    picture->value = 12;
    // A change made while hidden is not drawn. It is caught up when the item shows again, giving
    // 12% and one more draw.
    cpu.item->pictureChanged();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(trayItem.drawnCount(), drawn + 1);
    EXPECT_TRUE(watcher.registered().contains(exported.serviceName()));
    cpu.item->setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return exported.status() == QStringLiteral("Active"); }));
    // Status and label may arrive in separate turns, so each one is awaited.
    ASSERT_TRUE(waitUntil([&] { return exported.label() == QStringLiteral("12%"); }));
    EXPECT_EQ(trayItem.drawnCount(), drawn + 2);

    // Without its picture the item is its button as drawn again.
    cpu.item->setPicture(nullptr);
    // Dropping the picture falls back to the drawn button: eight images and no label.
    ASSERT_TRUE(waitUntil([&] { return exported.icon().size() == 8; }));
    EXPECT_EQ(exported.label(), QString());
}

TEST_F(TrayStatusBarTest, AViewTheTrayDoesNotShowIsNotPainted) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView plain = addReading(bar, QStringLiteral("A"), QStringLiteral("plain"));
    plain.item->setLength(44);
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    cpu.item->setPicture(std::make_shared<FakePicture>(37));
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 2; }));
    const auto& cpuItem = *static_cast<TrayStatusItem*>(cpu.item);
    const auto& plainItem = *static_cast<TrayStatusItem*>(plain.item);
    PaintCounter cpuPaints(*cpu.label);
    PaintCounter plainPaints(*plain.label);

    // The tray shows the picture: the view under it, on the bar off screen, is not painted.
    EXPECT_FALSE(cpuItem.buttonPaints());
    // In the tray the picture item's view rests: neither a text change nor an explicit repaint
    // reaches its paint event.
    changeAndSettle(*cpu.label, QStringLiteral("38%"));
    cpu.label->repaint();
    EXPECT_EQ(cpuPaints.paints, 0);

    // An item without a picture is its view as drawn: that view still paints, and the
    // tray gets the new drawing.
    EXPECT_TRUE(plainItem.buttonPaints());
    // Without a picture the item is its view as drawn, so that view keeps painting.
    const int plainIcons = plainItem.exported()->newIconCount();
    changeAndSettle(*plain.label, QStringLiteral("BBB"));
    EXPECT_GT(plainPaints.paints, 0);
    // The new drawing reaches the host as a fresh icon.
    ASSERT_TRUE(waitUntil([&] { return plainItem.exported()->newIconCount() > plainIcons; }));

    // Without the tray the own bar shows every view again, painted at once.
    watcher.leave();
    // With the watcher gone, the own bar is back on screen and the resting view paints the 38% it
    // was given while in the tray.
    ASSERT_TRUE(waitUntil([&] { return !bar.isInTray(); }));
    EXPECT_TRUE(cpuItem.buttonPaints());
    ASSERT_TRUE(waitUntil([&] { return cpuPaints.paints > 0; }));
    EXPECT_EQ(cpu.label->text(), QStringLiteral("38%"));

    // Back in the tray, it rests again; dropping its picture paints it for the tray's drawing.
    ASSERT_TRUE(watcher.join());
    // Waiting on both conditions avoids reading buttonPaints before the move into the tray has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return bar.isInTray() && !cpuItem.buttonPaints(); }));
    const int paintsInTray = cpuPaints.paints;
    changeAndSettle(*cpu.label, QStringLiteral("39%"));
    EXPECT_EQ(cpuPaints.paints, paintsInTray);
    cpu.item->setPicture(nullptr);
    // Without a picture the tray needs the drawing, so painting resumes at once, before the next
    // text.
    EXPECT_TRUE(cpuItem.buttonPaints());
    changeAndSettle(*cpu.label, QStringLiteral("40%"));
    EXPECT_GT(cpuPaints.paints, paintsInTray);
}

TEST_F(TrayStatusBarTest, AViewAddedAfterAPictureItemStillPaintsForTheTray) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    cpu.item->setPicture(std::make_shared<FakePicture>(37));
    const ItemView plain = addReading(bar, QStringLiteral("A"), QStringLiteral("plain"));
    // plain is added after the picture item. It must still be shown on the off-screen bar when the
    // tray takes both.
    plain.item->setLength(44);
    // Entering the tray moves the bar off screen with both items on it.
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 2; }));
    const auto& plainItem = *static_cast<TrayStatusItem*>(plain.item);
    // The button is an OwnStatusBarButton, which is a QWidget, so it can be asked isVisible.
    const auto* plainButton =
        static_cast<QWidget*>(static_cast<OwnStatusBarButton*>(plain.item->button()));
    PaintCounter plainPaints(*plain.label);

    // Its button is shown on the bar off screen like any other, so its view paints
    // and the tray gets each new drawing.
    EXPECT_TRUE(plainButton->isVisible());
    // Both the button and its label must be visible for paints to happen off screen.
    EXPECT_TRUE(plain.label->isVisible());
    const int plainIcons = plainItem.exported()->newIconCount();
    changeAndSettle(*plain.label, QStringLiteral("BBB"));
    EXPECT_GT(plainPaints.paints, 0);
    ASSERT_TRUE(waitUntil([&] { return plainItem.exported()->newIconCount() > plainIcons; }));
}

TEST_F(TrayStatusBarTest, ActivateOpensAndClosesThePopoverWhereTheHostSays) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    Popover popover;
    auto content = std::make_unique<QLabel>(QStringLiteral("detail"));
    content->setFixedSize(200, 120);
    popover.setContent(std::move(content));
    // The action toggles the popover, so a second Activate closes what the first one opened.
    cpu.item->button()->setAction([&](StatusBarButton&) {
        if (popover.isShown())
            popover.performClose();
        else
            popover.show(QRectF(cpu.label->rect()), cpu.label, RectEdge::MinY);
    });
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 1; }));
    const QString service = serviceOf(cpu.item);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // Activate at the screen's centre: the popover is expected centred on that x, within 25
    // pixels, and starting less than 40 pixels below that y.
    activate(service, screen.center().x(), screen.center().y());
    ASSERT_TRUE(waitUntil([&] { return popover.isShown(); }));
    const QRect shown = popover.window()->geometry();
    EXPECT_NEAR(shown.center().x(), screen.center().x(), 25);
    EXPECT_GT(shown.top(), screen.center().y());
    EXPECT_LT(shown.top(), screen.center().y() + 40);

    activate(service, screen.center().x(), screen.center().y());
    ASSERT_TRUE(waitUntil([&] { return !popover.isShown(); }));

    // A host that gives no place: below the top right corner of the primary screen.
    activate(service, 0, 0);
    // 0,0 means the host gave no place. The popover goes under the top right of the available
    // area, with its right edge within 80 pixels of that edge.
    ASSERT_TRUE(waitUntil([&] { return popover.isShown(); }));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(popover.window()->geometry().right(), available.right());
    EXPECT_GT(popover.window()->geometry().right(), available.right() - 80);
    EXPECT_LT(popover.window()->geometry().top(), available.top() + 40);

    // A point at the bottom edge (a panel at the bottom) keeps the popover on screen.
    popover.performClose();
    // A point one pixel in from the bottom right corner: the whole popover window must still lie
    // on the screen.
    activate(service, screen.right() - 1, screen.bottom() - 1);
    ASSERT_TRUE(waitUntil([&] { return popover.isShown(); }));
    EXPECT_TRUE(screen.contains(popover.window()->geometry()));
}

TEST_F(TrayStatusBarTest, SecondaryClicksRunTheSecondaryAction) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    int clicks = 0, settings = 0;
    cpu.item->button()->setAction([&](StatusBarButton&) { ++clicks; });
    bar.setSecondaryAction([&] { ++settings; });
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 1; }));

    // SecondaryActivate and ContextMenu both run the bar's secondary action, so settings reaches 2
    // and the button's own action never runs.
    for (const char* method : {"SecondaryActivate", "ContextMenu"})
        callItem(serviceOf(cpu.item), QStringLiteral("org.kde.StatusNotifierItem"),
                 QString::fromLatin1(method), {10, 10});
    // clicks stays 0, so neither call reached the button's primary action.
    EXPECT_TRUE(waitUntil([&] { return settings == 2; }));
    EXPECT_EQ(clicks, 0);
}

TEST_F(TrayStatusBarTest, TheWatcherLeavingAndReturningLosesNothing) {
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    auto picture = std::make_shared<FakePicture>(37);
    cpu.item->setPicture(picture);
    const ItemView ram = addReading(bar, QStringLiteral("70%"), QStringLiteral("ram"));
    // ram is hidden before the tray takes it, so it registers as Passive.
    ram.item->setVisible(false);
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 2; }));

    watcher.leave();
    ASSERT_TRUE(waitUntil([&] { return !bar.isInTray(); }));
    EXPECT_FALSE(bar.ownBar().isOffScreen());
    EXPECT_TRUE(bar.ownBar().window()->isVisible());
    EXPECT_TRUE(cpu.item->frame().has_value());
    // The hidden ram item gets no frame on the own bar.
    EXPECT_FALSE(ram.item->frame().has_value());
    // The label is the button's only subview, so the trip into and out of the tray neither loses
    // nor duplicates it.
    EXPECT_EQ(cpu.item->button()->subviews(), std::vector<QWidget*>{cpu.label});

    // Back again: every item registers anew, hidden ones as passive, each
    // showing what it shows now.
    picture->value = 12;
    // This change happens while the items are on the own bar. The new registration must carry 12%,
    // not the 37% sent before.
    cpu.item->pictureChanged();
    ASSERT_TRUE(watcher.join());
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 2; }));
    EXPECT_TRUE(bar.isInTray());
    EXPECT_EQ(itemProperty(serviceOf(cpu.item), QStringLiteral("XAyatanaLabel")).toString(),
              QStringLiteral("12%"));
    EXPECT_EQ(iconPixmap(serviceOf(cpu.item)),
              TrayIcons::ofPicture(FakePicture(12), TrayIcons::screensRatio()));
    // The hidden item comes back as Passive.
    EXPECT_EQ(itemProperty(serviceOf(ram.item), QStringLiteral("Status")).toString(),
              QStringLiteral("Passive"));
    EXPECT_EQ(cpu.item->button()->subviews(), std::vector<QWidget*>{cpu.label});
}

TEST_F(TrayStatusBarTest, ItemsMoveToATrayThatComesLaterOnlyOnceItHasAHost) {
    TrayStatusBar bar(QDBusConnection::sessionBus());
    addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    // The watcher reports no host, so joining alone must not move the items.
    watcher.setHostRegistered(false);
    ASSERT_TRUE(watcher.join());
    // 200 ms of loop in which nothing is expected, to show the bar stays where it is.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(bar.isInTray());

    // Announcing a host triggers the move, and the single item then registers.
    watcher.announceHost();
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 1; }));
    EXPECT_TRUE(bar.isInTray());
}

TEST_F(TrayStatusBarTest, AWatcherThatRefusesAnItemSendsEveryItemBackToTheOwnBar) {
    // The watcher refuses registrations, so the bar must fall back to its own bar, shown on
    // screen.
    watcher.setRefusing(true);
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    // Visible and out of the tray are awaited together, since either one alone could be seen
    // halfway through the change.
    ASSERT_TRUE(waitUntil([&] { return bar.ownBar().window()->isVisible() && !bar.isInTray(); }));
    EXPECT_FALSE(bar.ownBar().isOffScreen());
    EXPECT_TRUE(cpu.item->frame().has_value());
}

// A host would keep showing the readings of items that did register, frozen:
// they leave the bus before the own bar takes over.
TEST_F(TrayStatusBarTest, ItemsThatDidRegisterAreWithdrawnWhenAnotherIsRefused) {
    // The first two registrations are accepted and the third is refused, so cpu and ram must
    // unregister again.
    watcher.refuseAfter(2);
    ASSERT_TRUE(watcher.join());
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    const ItemView ram = addReading(bar, QStringLiteral("61%"), QStringLiteral("ram"));
    const ItemView gpu = addReading(bar, QStringLiteral("5%"), QStringLiteral("gpu"));
    ASSERT_TRUE(waitUntil([&] { return bar.ownBar().window()->isVisible() && !bar.isInTray(); }));
    // Both accepted items are withdrawn, which leaves the watcher's list empty.
    ASSERT_TRUE(waitUntil([&] { return watcher.unregistered().size() == 2; }));
    EXPECT_TRUE(watcher.registered().isEmpty()) << watcher.registered().join(u' ').toStdString();

    // No name of this process's items is left on the bus, the refused one's included.
    const QString ours =
        QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    // The bus itself is checked, not only the watcher, so no exported item keeps its name after
    // the fallback.
    const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames();
    EXPECT_TRUE(names.filter(ours).isEmpty()) << names.filter(ours).join(u' ').toStdString();
    // Every reading, the refused gpu included, has a frame on the own bar.
    for (const ItemView* reading : {&cpu, &ram, &gpu})
        EXPECT_TRUE(reading->item->frame().has_value());
}

// A host reports a click on another item while a popover is open as that
// item's Activate: its popover takes the open one's place at once.
TEST_F(TrayStatusBarTest, ActivatingAnotherItemSwitchesPopoversAndTheSameOneCloses) {
    ASSERT_TRUE(watcher.join());
    // ControllerOn builds a StatusBarController over a TrayStatusBar. present() then adds one item
    // per gauge.
    test::ControllerOn<TrayStatusBar> tray(QStringLiteral("org.velto.tray-switch"),
                                           QDBusConnection::sessionBus());
    StatusBarController& controller = tray.controller;
    controller.present({test::gauge("cpu", 38, "37%"), test::gauge("ram", 50, "61%")});
    // Two gauges yield three registrations: one item beyond the gauges themselves.
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 3; }));
    const platform::Popover& cpu = *controller.slot(QStringLiteral("cpu"))->popover;
    const platform::Popover& ram = *controller.slot(QStringLiteral("ram"))->popover;
    const QString cpuService = serviceOf(controller.slot(QStringLiteral("cpu"))->item);
    const QString ramService = serviceOf(controller.slot(QStringLiteral("ram"))->item);

    activate(cpuService, 700, 10);
    ASSERT_TRUE(waitUntil([&] { return cpu.isShown(); }));
    // Activating ram while cpu is open must close cpu and open ram in one step, with the
    // click-away monitor still armed.
    activate(ramService, 760, 10);
    ASSERT_TRUE(waitUntil([&] { return ram.isShown(); }));
    EXPECT_FALSE(cpu.isShown());
    EXPECT_TRUE(tray.shower.hasClickAwayMonitor());
    // The host's x of 760 places ram's popover to the right of 700.
    EXPECT_GT(ram.window()->geometry().center().x(), 700) << "below the place the host gave";

    activate(ramService, 760, 10);
    ASSERT_TRUE(waitUntil([&] { return !ram.isShown(); }));
    // A further 200 ms confirms that closing ram does not bring cpu back.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(cpu.isShown() || ram.isShown());
}

// The controller on this back end: names in the tray, each item drawn from
// its widget's readings, and compact mode as one item whose clicks, without a
// place inside the item, open the last reading.
TEST_F(TrayStatusBarTest, TheControllersItemsInTheTrayAndTheCombinedItemAsOne) {
    ASSERT_TRUE(watcher.join());
    test::ControllerOn<TrayStatusBar> tray(QStringLiteral("org.velto.tray-compact"),
                                           QDBusConnection::sessionBus());
    SettingsStore& settings = tray.settings;
    StatusBarController& controller = tray.controller;
    const auto cpuGauge = test::readingGauge("cpu", {test::reading("cpu.total", "CPU", 0.37),
                                                     test::reading("cpu.core.0", "Core 1", 0.5)});
    // 6 GiB used out of 16 GiB. The label shows only the amount, 6 GiB, and the tool tip lists
    // Free as well.
    const auto ramGauge = test::readingGauge(
        "ram",
        {test::reading("ram.used", "Memory", 6.0 * (1 << 30), ReadingUnit::Bytes, 16.0 * (1 << 30)),
         test::reading("ram.free", "Free", 2.0 * (1 << 30), ReadingUnit::Bytes)});
    controller.present({cpuGauge, ramGauge});
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 3; }));
    const QString cpuService = serviceOf(controller.slot(QStringLiteral("cpu"))->item);
    EXPECT_EQ(itemProperty(cpuService, QStringLiteral("Title")).toString(), QStringLiteral("CPU"));

    // A change notice reaches the tray as the readings' own texts.
    const auto label = [&](const QString& service) {
        return itemProperty(service, QStringLiteral("XAyatanaLabel")).toString();
    };
    // set() issues the change notice. Labels are then read back from the bus until they match.
    cpuGauge->set(0.37);
    ramGauge->set(6.0 * (1 << 30));
    ASSERT_TRUE(waitUntil([&] { return label(cpuService) == QStringLiteral("37%"); }));
    EXPECT_EQ(toolTipOf(cpuService).text, QStringLiteral("CPU: 37%"));
    const QString ramService = serviceOf(controller.slot(QStringLiteral("ram"))->item);
    ASSERT_TRUE(waitUntil([&] { return label(ramService) == QStringLiteral("6 GiB"); }))
        << label(ramService).toStdString();
    EXPECT_EQ(toolTipOf(ramService).text, QStringLiteral("Memory: 6 GiB\nFree: 2 GiB"));
    const TrayPixmapList cpuIcons = iconPixmap(cpuService);
    // A drawn picture yields exactly pictureSizes images at the screen ratio, unlike the eight of
    // a drawn view.
    ASSERT_EQ(cpuIcons.size(),
              qsizetype(TrayIcons::pictureSizes(TrayIcons::screensRatio()).size()));
    cpuGauge->set(0.82);
    ASSERT_TRUE(waitUntil([&] { return label(cpuService) == QStringLiteral("82%"); }));
    EXPECT_NE(iconPixmap(cpuService), cpuIcons);

    // A widget switched off in the settings stays registered, as passive.
    const auto status = [&](const QString& service) {
        return itemProperty(service, QStringLiteral("Status")).toString();
    };
    // Disabling ram takes effect only at applyEnabledState.
    settings.setEnabled(false, QStringLiteral("ram"));
    controller.applyEnabledState();
    ASSERT_TRUE(waitUntil([&] { return status(ramService) == QStringLiteral("Passive"); }));
    // Passive, yet still registered with the watcher.
    EXPECT_TRUE(watcher.registered().contains(ramService));
    settings.setEnabled(true, QStringLiteral("ram"));
    controller.applyEnabledState();
    ASSERT_TRUE(waitUntil([&] { return status(ramService) == QStringLiteral("Active"); }));

    settings.setCompactMenuBar(true);
    controller.applyEnabledState();
    // Compact mode adds a fourth registration, the combined item, while the per-gauge items turn
    // Passive.
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 4; }));
    const QString combined = serviceOf(controller.combinedItem());
    ASSERT_TRUE(waitUntil([&] {
        return itemProperty(cpuService, QStringLiteral("Status")).toString() ==
                   QStringLiteral("Passive") &&
               itemProperty(combined, QStringLiteral("Status")).toString() ==
                   QStringLiteral("Active");
    }));
    EXPECT_EQ(itemProperty(combined, QStringLiteral("Id")).toString(),
              QStringLiteral("velto.compact"));
    EXPECT_EQ(itemProperty(combined, QStringLiteral("Title")).toString(), QStringLiteral("velto"));
    // Both readings, in the layout's order, in squares drawn from them.
    ASSERT_TRUE(waitUntil([&] { return label(combined) == QStringLiteral("82%  6 GiB"); }))
        << label(combined).toStdString();
    EXPECT_EQ(toolTipOf(combined).text, QStringLiteral("CPU: 82%\nMemory: 6 GiB"));
    const TrayPixmapList pixmaps = iconPixmap(combined);
    ASSERT_EQ(pixmaps.size(), qsizetype(TrayIcons::pictureSizes(TrayIcons::screensRatio()).size()));
    // Every combined image is square.
    for (const TrayPixmap& pixmap : pixmaps)
        EXPECT_EQ(pixmap.width, pixmap.height);
    // A reading of either one redraws it.
    ramGauge->set(7.0 * (1 << 30));
    // A change to ram alone redraws the combined item, read back as 7 GiB in its label.
    ASSERT_TRUE(waitUntil([&] { return label(combined) == QStringLiteral("82%  7 GiB"); }));

    const platform::Popover& ram = *controller.slot(QStringLiteral("ram"))->popover;
    // Activate at 300,10 on the combined item opens ram, the last reading in the layout, and a
    // second Activate closes it again.
    activate(combined, 300, 10);
    ASSERT_TRUE(waitUntil([&] { return ram.isShown(); }));
    EXPECT_FALSE(controller.slot(QStringLiteral("cpu"))->popover->isShown());
    activate(combined, 300, 10);
    EXPECT_TRUE(waitUntil([&] { return !ram.isShown(); }));
}

// A plug-in built without readings (the README's example) still appears in
// the tray, as its view is drawn; beside it, the combined item draws its
// button too, so that its reading does not go missing there.
TEST_F(TrayStatusBarTest, AWidgetWithoutReadingsStillAppearsInTheTray) {
    ASSERT_TRUE(watcher.join());
    test::ControllerOn<TrayStatusBar> tray(QStringLiteral("org.velto.tray-no-readings"),
                                           QDBusConnection::sessionBus());
    StatusBarController& controller = tray.controller;
    const auto cpuGauge = test::readingGauge("cpu", {test::reading("cpu.total", "CPU", 0.37)});
    // The hello gauge hands over no readings, so its item is drawn from its view as eight images.
    controller.present({cpuGauge, test::gauge("hello", 40, "Hi 5")});
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 3; }));
    const QString hello = serviceOf(controller.slot(QStringLiteral("hello"))->item);
    EXPECT_EQ(itemProperty(hello, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(itemProperty(hello, QStringLiteral("Title")).toString(), QStringLiteral("HELLO"));
    ASSERT_TRUE(waitUntil([&] { return iconPixmap(hello).size() == 8; }));
    // Index 5 is an as-drawn copy. At least 11 pixels of ink width shows the text, not a blank
    // image.
    EXPECT_GE(inkBounds(iconPixmap(hello)[5].toImage()).width(), 11) << "the view's text as drawn";

    tray.settings.setCompactMenuBar(true);
    controller.applyEnabledState();
    ASSERT_TRUE(waitUntil([&] { return watcher.registered().size() == 4; }));
    const QString combined = serviceOf(controller.combinedItem());
    // With hello among the items, the combined item is drawn from its button too: eight images and
    // no label.
    ASSERT_TRUE(waitUntil([&] { return iconPixmap(combined).size() == 8; }));
    EXPECT_EQ(itemProperty(combined, QStringLiteral("XAyatanaLabel")).toString(), QString());

    // Without it, the combined item is drawn from the readings again.
    tray.settings.setEnabled(false, QStringLiteral("hello"));
    // Once hello is off, a fresh cpu reading redraws the combined item from the readings, with
    // pictureSizes images and the label 40%.
    controller.applyEnabledState();
    cpuGauge->set(0.4);
    const auto fromReadings = qsizetype(TrayIcons::pictureSizes(TrayIcons::screensRatio()).size());
    ASSERT_TRUE(waitUntil([&] { return iconPixmap(combined).size() == fromReadings; }));
    EXPECT_EQ(itemProperty(combined, QStringLiteral("XAyatanaLabel")).toString(),
              QStringLiteral("40%"));
}

TEST_F(TrayStatusBarTest, TheDisplayChecksRestWhileTheItemsAreInTheTray) {
    TrayStatusBar bar(QDBusConnection::sessionBus());
    const ItemView cpu = addReading(bar, QStringLiteral("37%"), QStringLiteral("cpu"));
    QtDisplayEnvironment environment(&bar);
    int ticks = 0;
    // Starts a check that repeats every 0.02 seconds through the display environment tied to the
    // bar.
    environment.startRepeating(0.02, [&] { ++ticks; });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 2; }));

    // In the tray the host owns the frames: nothing wakes the app for them.
    ASSERT_TRUE(watcher.join());
    // Joining the watcher is what moves this bar into the tray.
    ASSERT_TRUE(waitUntil([&] { return bar.isInTray(); }));
    // The count is reset after entering the tray. 200 ms with no ticks shows the check is paused,
    // not merely slow.
    ticks = 0;
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(ticks, 0);

    // Back on the own bar the checks run again.
    watcher.leave();
    ASSERT_TRUE(waitUntil([&] { return !bar.isInTray(); }));
    // Leaving the tray restarts the check: two ticks within waitUntil's default 3 seconds.
    EXPECT_TRUE(waitUntil([&] { return ticks >= 2; }));
}
