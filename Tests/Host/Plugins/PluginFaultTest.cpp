// Faulty third-party plug-ins against the loader, the guarded widgets and the
// status bar, in process: whatever a plug-in throws stops at the boundary,
// takes out only what failed and leaves a diagnostic naming the bundle.

#include "BundleFixtures.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBar/StatusBarController.h"
#include "Plugins/CrashMarker.h"
#include "Plugins/PluginGuard.h"
#include "Plugins/PluginLoader.h"
#include "Settings/DiagnosticsView.h"
#include "Settings/SettingsStore.h"

#include <CodeSigning/CodeSignature.h>
#include <CodeSigning/DisplayText.h>
#include <Dialogs/ConsentAlert.h>
#include <OwnBar/OwnStatusBar.h>
#include <Popovers/Popover.h>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <Session/Application.h>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <Storage/UserDefaults.h>
#include <Support/TestCertificate.h>
#include <Support/TestEnvironment.h>
#include <VeltoPluginKit/TickLedger.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

using namespace velto;
using namespace velto::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Path of a faulty fixture bundle, named by the entry it exercises.
QString faultyBundle(const QString& entry) {
    return QStringLiteral(VELTO_FIXTURE_DIR "/faulty/") + entry + QStringLiteral(".bundle");
}

// Consent callback that grants every signer, for tests that are not about consent.
bool agree(const QString&, const QString&) {
    return true;
}

// Linear search by id; returns null when the id is absent, which the tests assert on.
std::shared_ptr<VeltoWidget> find(const WidgetList& widgets, const QString& id) {
    for (const auto& widget : widgets)
        if (widget->id() == id)
            return widget;
    return nullptr;
}

// Flushes posted events, then lets the loop run for 10 ms, so a failure noted during an event
// takes effect before the checks.
void settle() {
    QCoreApplication::sendPostedEvents();
    QTest::qWait(10);
}

// Base fixture: a built-in folder holding Good.bundle, whose widget is fixture, and the sandbox
// user folder that faulty bundles are copied into before loadAll.
class PluginFaultTest : public testing::Test {
protected:
    void SetUp() override {
        builtIn = makeTempFolder(QStringLiteral("builtin"));
        user = sandboxRoot() + QStringLiteral("/data/velto/Plugins");
        copyBundle(fixtureBundle(QStringLiteral("Good")), builtIn, QStringLiteral("Good.bundle"));
    }
    /// Loads the built-in Good.bundle and the faulty @p entries as user bundles.
    WidgetList load(const QStringList& entries) {
        // Copies each entry under its own name, which the diagnostics then quote.
        for (const QString& entry : entries)
            copyBundle(faultyBundle(entry), user, entry + QStringLiteral(".bundle"));
        return loader.loadAll(builtIn, user, agree);
    }

    platform::UserDefaults defaults{QStringLiteral("org.velto.fault-tests")};
    PluginLoader loader{defaults};
    QString builtIn;
    QString user;
};

// One parameter row: the fixture entry, the id of the widget that throws, the activity phrase in
// its diagnostic, and the call that triggers the throw.
struct WidgetFault {
    const char* entry;
    const char* id;
    const char* activity;
    std::function<void(VeltoWidget&)> call;
};

class GuardedWidgetCallTest : public PluginFaultTest,
                              public testing::WithParamInterface<WidgetFault> {};

} // namespace

// Each faulty bundle holds a throwing widget plus a sibling with -ok appended to its id; the
// loaded list also holds the built-in fixture.
TEST_P(GuardedWidgetCallTest, AThrowingCallTakesOutOnlyItsWidget) {
    const WidgetFault& fault = GetParam();
    const WidgetList widgets = load({QString::fromLatin1(fault.entry)});
    const QString id = QString::fromLatin1(fault.id);
    const auto faulty = find(widgets, id);
    const auto healthy = find(widgets, id + QStringLiteral("-ok"));
    ASSERT_TRUE(faulty && healthy);
    EXPECT_FALSE(GuardedWidget::hasFailed(faulty.get()));

    // The first call into the throwing widget marks it failed and records one diagnostic naming
    // the bundle, the id and the activity.
    fault.call(*faulty);
    EXPECT_TRUE(GuardedWidget::hasFailed(faulty.get()));
    EXPECT_THAT(
        loader.diagnosticMessages(),
        ElementsAre(QStringLiteral("Skipped %1.bundle: widget %2 failed while %3")
                        .arg(QLatin1String(fault.entry), id, QLatin1String(fault.activity))));
    // Failed means out for good: views come back null and nothing reaches the plug-in.
    EXPECT_EQ(faulty->menuBarView(), nullptr);
    // displayName on a failed widget answers with its id, without calling the plug-in.
    EXPECT_EQ(faulty->displayName(), id);
    // The flag VELTO_FIXTURE_RUNNING_<id> must read "0" after the failure stopped the widget, and
    // must be unset for the stopping rows; this start call must not change it.
    faulty->start(1);
    EXPECT_EQ(qgetenv(("VELTO_FIXTURE_RUNNING_" + id.toUtf8()).constData()),
              fault.activity == std::string("stopping") ? QByteArray() : QByteArray("0"))
        << "a failed widget is stopped once and never started again";

    // The sibling from the same bundle keeps working.
    healthy->start(1);
    EXPECT_FALSE(GuardedWidget::hasFailed(healthy.get()));
    EXPECT_NE(healthy->menuBarView(), nullptr);
    EXPECT_EQ(find(widgets, QStringLiteral("fixture"))->displayName(), QStringLiteral("Fixture"));
}

namespace {
// The calls passed as WidgetFault::call, one per guarded entry point.
const auto kStart = [](VeltoWidget& w) { w.start(1); };
const auto kStop = [](VeltoWidget& w) { w.stop(); };
const auto kName = [](VeltoWidget& w) { (void)w.displayName(); };
const auto kMenu = [](VeltoWidget& w) { (void)w.menuBarView(); };
const auto kDetail = [](VeltoWidget& w) { (void)w.detailView(); };
// The public IP role is found by casting the guarded widget, so the wrapper itself must carry the
// role.
const auto kPublicIP = [](VeltoWidget& w) {
    ASSERT_NE(dynamic_cast<PublicIPToggleable*>(&w), nullptr);
    dynamic_cast<PublicIPToggleable&>(w).setPublicIPLookupEnabled(true);
};
} // namespace

// Twelve rows: each guarded call in a Std and an Int variant, with each row named by its entry.
INSTANTIATE_TEST_SUITE_P(
    EachCallAndEachKindOfThrow, GuardedWidgetCallTest,
    testing::Values(
        WidgetFault{"StartStd", "start-std", "starting", kStart},
        WidgetFault{"StartInt", "start-int", "starting", kStart},
        WidgetFault{"StopStd", "stop-std", "stopping", kStop},
        WidgetFault{"StopInt", "stop-int", "stopping", kStop},
        WidgetFault{"DisplayNameStd", "name-std", "telling its name", kName},
        WidgetFault{"DisplayNameInt", "name-int", "telling its name", kName},
        WidgetFault{"MenuBarViewStd", "menu-std", "making its menu bar view", kMenu},
        WidgetFault{"MenuBarViewInt", "menu-int", "making its menu bar view", kMenu},
        WidgetFault{"DetailViewStd", "detail-std", "making its detail view", kDetail},
        WidgetFault{"DetailViewInt", "detail-int", "making its detail view", kDetail},
        WidgetFault{"PublicIPStd", "ip-std", "switching its public IP lookup", kPublicIP},
        WidgetFault{"PublicIPInt", "ip-int", "switching its public IP lookup", kPublicIP}),
    [](const testing::TestParamInfo<WidgetFault>& param) {
        // Entry names are distinct and alphanumeric, so they serve as test names.
        return std::string(param.param.entry);
    });

// A throwing makeWidgets drops the whole bundle; a throwing id() drops only that widget and keeps
// its -ok sibling.
TEST_F(PluginFaultTest, AThrowingMakeWidgetsOrIdSkipsWhatItWouldHaveMade) {
    const WidgetList widgets =
        load({QStringLiteral("MakeWidgetsStd"), QStringLiteral("MakeWidgetsInt"),
              QStringLiteral("IDStd"), QStringLiteral("IDInt")});
    // Widgets come with fixture first, then the user bundles in name order; the diagnostics are
    // sorted by bundle name.
    EXPECT_THAT(idsOf(widgets), ElementsAre("fixture", "id-int-ok", "id-std-ok"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped IDInt.bundle: the plug-in failed while telling a widget's id",
                            "Skipped IDStd.bundle: the plug-in failed while telling a widget's id",
                            "Skipped MakeWidgetsInt.bundle: the plug-in failed while starting",
                            "Skipped MakeWidgetsStd.bundle: the plug-in failed while starting"));
    // Only loaded bundles have their tick time listed.
    QStringList charged;
    // The tick ledger holds an account for IDStd.bundle, which loaded, and none for the bundles
    // whose makeWidgets threw.
    for (const auto& account : TickLedger::accounts())
        charged.append(account->name());
    EXPECT_TRUE(charged.contains(QStringLiteral("IDStd.bundle")))
        << charged.join(' ').toStdString();
    EXPECT_FALSE(charged.contains(QStringLiteral("MakeWidgetsStd.bundle")));
    EXPECT_FALSE(charged.contains(QStringLiteral("MakeWidgetsInt.bundle")));
}

// Six id faults: empty, too long, containing a newline, uppercase, containing a bidi override, and
// one bundle with two widgets sharing an id.
TEST_F(PluginFaultTest, BadAndRepeatedIdsAreRefusedAndNamedSafely) {
    const WidgetList widgets = load({QStringLiteral("EmptyID"), QStringLiteral("LongID"),
                                     QStringLiteral("NewlineID"), QStringLiteral("UppercaseID"),
                                     QStringLiteral("RightToLeftID"), QStringLiteral("TwinIDs")});
    // From TwinIDs the first twin widget loads and the second is refused.
    EXPECT_THAT(idsOf(widgets), ElementsAre("fixture", "twin"));
    const QStringList messages = loader.diagnosticMessages();
    ASSERT_EQ(messages.size(), 6);
    const QString invalid =
        QStringLiteral("is not 1 to 64 characters of a-z, 0-9, '.', '_' or '-'");
    EXPECT_EQ(messages[0], QStringLiteral("Skipped EmptyID.bundle: widget id \"\" ") + invalid);
    // The long id is shown cut to 79 letters plus an ellipsis, 80 characters in all.
    EXPECT_EQ(messages[1], QStringLiteral("Skipped LongID.bundle: widget id \"") +
                               QString(79, QLatin1Char('a')) + QChar(0x2026) +
                               QStringLiteral("\" ") + invalid);
    // The newline is escaped, so a forged line cannot appear in the diagnostic output.
    EXPECT_EQ(messages[2],
              QStringLiteral("Skipped NewlineID.bundle: widget id "
                             "\"evil\\u{000a}SMOKE_TEST_LOADED_WIDGET_IDS: forged\" ") +
                  invalid);
    EXPECT_EQ(messages[3], QStringLiteral("Skipped RightToLeftID.bundle: widget id "
                                          "\"abc\\u{202e}def\" ") +
                               invalid);
    EXPECT_EQ(messages[4], QStringLiteral("Skipped TwinIDs.bundle: widget id \"twin\" is already "
                                          "used by another widget"));
    EXPECT_EQ(messages[5],
              QStringLiteral("Skipped UppercaseID.bundle: widget id \"Upper\" ") + invalid);
    // No diagnostic spans more than one line.
    for (const QString& message : messages)
        EXPECT_FALSE(message.contains(QLatin1Char('\n')));
}

// A user bundle whose widget reuses the built-in id cpu is refused; built-ins are loaded first, so
// they keep the id.
TEST_F(PluginFaultTest, AnIdAlreadyPresentedIsRefused) {
    copyBundle(faultyBundle(QStringLiteral("BuiltInID")), builtIn, QStringLiteral("Cpu.bundle"));
    const WidgetList widgets = load({QStringLiteral("BuiltInID")});
    EXPECT_THAT(idsOf(widgets), ElementsAre("cpu", "fixture"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped BuiltInID.bundle: widget id \"cpu\" is already used by "
                            "another widget"));
}

// Presents the loaded widgets in a real status bar controller. A throw while starting or while
// making the menu bar view hides only that widget's item.
TEST_F(PluginFaultTest, TheBarTakesOutAFailedWidgetAndKeepsTheRest) {
    const WidgetList widgets = load({QStringLiteral("StartStd"), QStringLiteral("MenuBarViewInt"),
                                     QStringLiteral("DetailViewStd"), QStringLiteral("NullViews"),
                                     QStringLiteral("NullDetail")});
    SettingsStore settings(defaults);
    platform::OwnStatusBar bar;
    PopoverShower shower;
    StatusBarController controller(settings, loader, nullptr, bar, shower);
    controller.present(widgets);
    // settle runs the events queued by present before visibility is read.
    settle();

    // A widget counts as shown only if its slot exists, has an item, and that item is visible.
    const auto visible = [&](const char* id) {
        const StatusBarController::Slot* slot = controller.slot(QString::fromLatin1(id));
        return slot && slot->item && slot->item->isVisible();
    };
    EXPECT_FALSE(visible("start-std"));
    EXPECT_FALSE(visible("menu-int"));
    // null-views stays visible even though its views are null, and detail-std stays until its
    // detail view is asked for.
    for (const char* id : {"fixture", "start-std-ok", "menu-int-ok", "detail-std", "null-views",
                           "null-views-ok", "null-detail"})
        EXPECT_TRUE(visible(id)) << id;

    // A click on a reading whose detail view throws opens nothing lasting:
    // the widget goes, its siblings stay.
    const StatusBarController::Slot* detail = controller.slot(QStringLiteral("detail-std"));
    ASSERT_TRUE(detail && detail->item && detail->item->button());
    // The click asks for the detail view, which throws. The popover must not stay open, and the
    // widget's item goes.
    detail->item->button()->performClick();
    settle();
    EXPECT_FALSE(visible("detail-std"));
    EXPECT_FALSE(detail->popover->isShown());
    EXPECT_TRUE(visible("detail-std-ok"));

    // A null detail view leaves an empty popover that still opens.
    const StatusBarController::Slot* nullDetail = controller.slot(QStringLiteral("null-detail"));
    // null-detail's popover opens empty and the widget stays.
    nullDetail->item->button()->performClick();
    settle();
    EXPECT_TRUE(nullDetail->popover->isShown());
    EXPECT_TRUE(visible("null-detail"));
    shower.closeAll();

    // Three diagnostics, sorted by bundle name; NullViews and NullDetail add none.
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped DetailViewStd.bundle: widget detail-std failed while making "
                            "its detail view",
                            "Skipped MenuBarViewInt.bundle: widget menu-int failed while making "
                            "its menu bar view",
                            "Skipped StartStd.bundle: widget start-std failed while starting"));
}

namespace {

// velto's event fault handler, set as main() sets it, for one test.
struct EventFaultHandler {
    // Installs absorbEventFault for exceptions thrown from event handlers and clears it in the
    // destructor, so it covers only the enclosing scope.
    EventFaultHandler() {
        platform::GuardedApplication::instance()->setFaultHandler(&GuardedWidget::absorbEventFault);
    }
    ~EventFaultHandler() { platform::GuardedApplication::instance()->setFaultHandler({}); }
};

// An object whose handler throws on a user event, as a faulty one would.
template <typename Base> struct Throwing : Base {
    using Base::Base;
    // Throws only for QEvent::User; every other event goes to the base, so the object otherwise
    // behaves normally.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("fault");
        return Base::event(event);
    }
};

// Sends synchronously, so a throw from the handler reaches this call unless the fault handler
// absorbs it; otherwise it returns the receiver's result.
bool sendUserEvent(QObject& receiver) {
    QEvent event(QEvent::User);
    return QCoreApplication::sendEvent(&receiver, &event);
}

} // namespace

// PaintStd throws while painted, TimerStd from a timer inside its view, and MousePressInt when its
// detail view is pressed. Each must hide only its own widget.
TEST_F(PluginFaultTest, AViewThatThrowsWhileDrawnClickedOrTimedTakesOutOnlyItsWidget) {
    const EventFaultHandler handler;
    const WidgetList widgets = load(
        {QStringLiteral("PaintStd"), QStringLiteral("MousePressInt"), QStringLiteral("TimerStd")});
    SettingsStore settings(defaults);
    platform::OwnStatusBar bar;
    PopoverShower shower;
    StatusBarController controller(settings, loader, nullptr, bar, shower);
    controller.present(widgets);
    const auto visible = [&](const char* id) {
        const StatusBarController::Slot* slot = controller.slot(QString::fromLatin1(id));
        return slot && slot->item && slot->item->isVisible();
    };

    // Drawing the bar runs the throwing paint handler; the timer inside the
    // other view fires on its own.
    for (int i = 0; i < 100 && (visible("paint-std") || visible("timer-std")); ++i)
        settle();
    // The loop above stops as soon as neither widget is visible, or after 100 rounds of settle.
    EXPECT_FALSE(visible("paint-std"));
    EXPECT_FALSE(visible("timer-std"));

    // A press on the detail view in the open popover.
    const StatusBarController::Slot* mouse = controller.slot(QStringLiteral("mouse-int"));
    ASSERT_TRUE(mouse && mouse->item && mouse->item->button());
    {
#if defined(__SANITIZE_ADDRESS__)
        // Qt's mouse delivery is not exception-safe: the exception leaves
        // behind the event copy and the guard it made for the view (a few
        // hundred bytes, once, as the widget is then gone).
        const __lsan::ScopedDisabler leftBehindByQt;
#endif
        // Opens the popover that holds the detail view. The label is then found among all widgets
        // by its text and visibility.
        mouse->item->button()->performClick();
        settle();
        QLabel* detail = nullptr;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* label = qobject_cast<QLabel*>(widget);
            if (label && label->text() == QStringLiteral("detail mouse-int") && label->isVisible())
                detail = label;
        }
        ASSERT_NE(detail, nullptr) << "the detail view is shown in the popover";
        // The press throws inside the plug-in's view; with the handler installed, the fault is
        // absorbed and the widget fails.
        QTest::mouseClick(detail, Qt::LeftButton);
    }
    settle();
    EXPECT_FALSE(visible("mouse-int"));
    EXPECT_FALSE(mouse->popover->isShown());

    // The siblings from the same three bundles and the built-in fixture all stay.
    for (const char* id : {"fixture", "paint-std-ok", "mouse-int-ok", "timer-std-ok"})
        EXPECT_TRUE(visible(id)) << id;
    const QString ending = QStringLiteral(" failed while drawing or handling input");
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped MousePressInt.bundle: widget mouse-int" + ending,
                            "Skipped PaintStd.bundle: widget paint-std" + ending,
                            "Skipped TimerStd.bundle: widget timer-std" + ending));
}

// Only exceptions from objects inside a view the plug-in handed out are absorbed. velto's own
// objects pass the exception on, even while hosting such a view.
TEST_F(PluginFaultTest, OnlyFaultsInsideAPlugInsViewsAreAbsorbed) {
    const EventFaultHandler handler;
    const WidgetList widgets = load({QStringLiteral("PaintStd")});
    const auto plugin = find(widgets, QStringLiteral("paint-std-ok"));
    ASSERT_TRUE(plugin);

    // velto's own objects: the fault goes on to whoever delivered the event.
    Throwing<QObject> own;
    // A plain velto object: the exception reaches sendEvent.
    EXPECT_THROW(sendUserEvent(own), std::runtime_error);
    Throwing<QWidget> host;
    std::unique_ptr<QWidget> view = plugin->menuBarView();
    ASSERT_TRUE(view);
    // The host is the view's parent, and a throw from the host is still velto's own.
    view->setParent(&host); // the view hosted in one of velto's
    EXPECT_THROW(sendUserEvent(host), std::runtime_error);
    settle();
    // settle runs anything queued; nothing may have been queued against the plug-in.
    EXPECT_FALSE(GuardedWidget::hasFailed(plugin.get()));

    // Anything inside the view the plug-in handed out is the plug-in's.
    QObject middle(view.get());
    // A child two levels below the handed-out view still counts as the plug-in's.
    Throwing<QObject> inside(&middle);
    // Returns true: the throw was absorbed instead of propagating.
    EXPECT_TRUE(sendUserEvent(inside));
    // The failure is queued, so the state changes only once settle runs the posted events.
    EXPECT_FALSE(GuardedWidget::hasFailed(plugin.get())) << "failed after the event, not during";
    settle();
    EXPECT_TRUE(GuardedWidget::hasFailed(plugin.get()));
    // The failed widget was stopped, and the fixture reports that as 0.
    EXPECT_EQ(qgetenv("VELTO_FIXTURE_RUNNING_paint-std-ok"), QByteArray("0"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped PaintStd.bundle: widget paint-std-ok failed while drawing or "
                            "handling input"));

    // Without the handler, even that fault goes on.
    platform::GuardedApplication::instance()->setFaultHandler({});
    // With the handler cleared, the same event throws to the sender again; the EventFaultHandler
    // destructor clears it once more at the end of scope.
    EXPECT_THROW(sendUserEvent(inside), std::runtime_error);
}

// enter writes a marker file naming the bundle, nested entries keep it, and only the outermost
// leave removes it. takeLeftover reads and deletes a marker left by an earlier run.
TEST(CrashMarker, NamesTheBundleOnlyWhileItsCodeRuns) {
    const QString path = makeTempFolder(QStringLiteral("marker")) + QStringLiteral("/m");
    CrashMarker marker(path);
    EXPECT_FALSE(marker.takeLeftover());
    marker.enter({QStringLiteral("/x/A.bundle"), QStringLiteral("abc")});
    EXPECT_TRUE(QFile::exists(path));
    marker.enter({QStringLiteral("/x/B.bundle"), QStringLiteral("def")});
    marker.leave();
    EXPECT_TRUE(QFile::exists(path)) << "only the outermost entry removes the marker";
    marker.leave();
    EXPECT_FALSE(QFile::exists(path));
    marker.leave(); // unbalanced: harmless

    {
        // Entered and never left, as if the process died inside plug-in code; destroying the
        // object does not remove the file.
        CrashMarker crashed(path);
        crashed.enter({QStringLiteral("/x/A\nB.bundle"), QStringLiteral("abc")});
        // The process "dies" here: the marker is never left.
    }
    CrashMarker next(path);
    const std::optional<CrashMarker::Entry> leftover = next.takeLeftover();
    ASSERT_TRUE(leftover);
    // A newline in the path survives the round trip through the file.
    EXPECT_EQ(leftover->bundlePath, QStringLiteral("/x/A\nB.bundle"));
    EXPECT_EQ(leftover->uniqueIdentifier, QStringLiteral("abc"));
    EXPECT_FALSE(QFile::exists(path));

    // A truncated marker: takeLeftover yields nothing and still deletes the file.
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{\"bundlePath\":");
    garbage.close();
    EXPECT_FALSE(next.takeLeftover()) << "a marker cut short blames nobody";
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PluginFaultTest, AMarkerLeftByACrashQuarantinesTheBundleUntilTriedAgain) {
    const QString bundle = copyBundle(faultyBundle(QStringLiteral("NullDetail")), user,
                                      QStringLiteral("Crashed.bundle"));
    copyBundle(faultyBundle(QStringLiteral("NullViews")), user, QStringLiteral("Other.bundle"));
    CrashMarker left(PluginLoader::crashMarkerPath(defaults));
    // The entry carries the bundle's unique identifier as read from its signature.
    left.enter({bundle, *platform::CodeSignature::uniqueIdentifier(bundle)});

    const WidgetList widgets = loader.loadAll(builtIn, user, agree);
    EXPECT_THAT(idsOf(widgets), ElementsAre("fixture", "null-views", "null-views-ok"))
        << "built-ins and other bundles load";
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Crashed.bundle: it stopped velto the last time it ran"));
    EXPECT_THAT(loader.quarantinedBundleNames(), ElementsAre("Crashed.bundle"));
    // The leftover marker was consumed, and loadAll's own entries were balanced by leaves.
    EXPECT_FALSE(QFile::exists(PluginLoader::crashMarkerPath(defaults)))
        << "no marker is left behind once loading returned";

    // The quarantine outlives this process...
    PluginLoader nextStart(defaults);
    // A fresh loader on the same defaults still skips it: 3 is fixture plus Other's two widgets.
    EXPECT_TRUE(nextStart.loadAll(builtIn, user, agree).size() == 3);
    EXPECT_THAT(nextStart.quarantinedBundleNames(), ElementsAre("Crashed.bundle"));

    // ...until the Diagnostics tab's button lifts it and the folder is rescanned.
    WidgetList delivered;
    // The watcher hands over whatever loads once the button triggers a rescan.
    const auto watcher = nextStart.watchForNewPlugins(
        user, agree, [&](WidgetList made) { delivered = std::move(made); });
    DiagnosticsView view(nextStart);
    view.resize(460, 160);
    view.show();
    QAbstractButton* tryAgain = view.tryAgainButton(QStringLiteral("Crashed.bundle"));
    ASSERT_NE(tryAgain, nullptr);
    // Saves a screenshot to the render folder for visual inspection.
    view.grab().save(renderPath(QStringLiteral("settings-diagnostics-quarantine.png")));
    // The click lifts the quarantine and rescans. Crashed.bundle's two widgets arrive, its
    // diagnostic clears, and its button disappears.
    tryAgain->click();
    settle();
    EXPECT_THAT(idsOf(delivered), ElementsAre("null-detail", "null-detail-ok"));
    EXPECT_THAT(nextStart.diagnosticMessages(), IsEmpty());
    EXPECT_EQ(view.tryAgainButton(QStringLiteral("Crashed.bundle")), nullptr);
}

// The marker records an identifier that does not match the bundle now present, so it counts as a
// different build. The bundle loads, and no quarantine entry is stored under its path.
TEST_F(PluginFaultTest, AQuarantinedBundleReplacedByAnotherBuildLoads) {
    const QString bundle = copyBundle(faultyBundle(QStringLiteral("NullViews")), user,
                                      QStringLiteral("Crashed.bundle"));
    CrashMarker left(PluginLoader::crashMarkerPath(defaults));
    left.enter({bundle, QStringLiteral("0123456789abcdef")});
    EXPECT_THAT(idsOf(loader.loadAll(builtIn, user, agree)),
                ElementsAre("fixture", "null-views", "null-views-ok"));
    EXPECT_THAT(loader.diagnosticMessages(), IsEmpty());
    // The quarantine is stored in the defaults as a JSON object keyed by bundle path.
    EXPECT_FALSE(defaults.value(QLatin1String(PluginLoader::kQuarantineKey))
                     .value_or(QJsonValue())
                     .toObject()
                     .contains(bundle));
}

// A marker naming a built-in bundle is consumed with no quarantine and no diagnostic.
TEST_F(PluginFaultTest, BuiltInBundlesAreNeverQuarantined) {
    const QString bundle = builtIn + QStringLiteral("/Good.bundle");
    CrashMarker left(PluginLoader::crashMarkerPath(defaults));
    left.enter({bundle, *platform::CodeSignature::uniqueIdentifier(bundle)});
    EXPECT_THAT(idsOf(loader.loadAll(builtIn, user, agree)), ElementsAre("fixture"));
    EXPECT_THAT(loader.diagnosticMessages(), IsEmpty());
}

namespace {

// Counts the entries of /proc/self/fd, which exists on Linux.
int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
}

} // namespace

// An 8 GiB sparse file takes little disk space but gives the bundle a huge size. check and
// signAdHoc both refuse it against the 536870912-byte cap, which is 512 MiB, and the loader
// reports a signature failure.
TEST_F(PluginFaultTest, AnOversizedBundleIsRefusedBeforeAnythingIsRead) {
    const QString bundle =
        copyBundle(fixtureBundle(QStringLiteral("Good")), user, QStringLiteral("Sparse.bundle"));
    QFile huge(bundle + QStringLiteral("/Contents/Resources/huge.bin"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 8 x 1024^3 = 8589934592 bytes; resize extends the file without writing data.
    ASSERT_TRUE(huge.resize(8LL * 1024 * 1024 * 1024)) << "an 8 GiB sparse file";
    huge.close();

    const platform::Result<platform::VerifiedBundle> checked =
        platform::CodeSignature::check(bundle);
    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error().toStdString(), testing::HasSubstr("larger than 536870912 bytes"));
    const platform::Status sealed = platform::CodeSignature::signAdHoc(bundle);
    ASSERT_FALSE(sealed) << "it cannot be sealed either";
    EXPECT_THAT(sealed.error().toStdString(), testing::HasSubstr("larger than 536870912 bytes"));

    EXPECT_THAT(idsOf(loader.loadAll(builtIn, user, agree)), ElementsAre("fixture"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Sparse.bundle: invalid or missing signature"));
}

// A failed verdict is kept against what lstat reports for the bundle's files, so a change that
// keeps size, time and inode is not checked again.
TEST_F(PluginFaultTest, AFailedBundleIsNotCheckedAgainUntilItChanges) {
    const QString bundle = copyBundle(faultyBundle(QStringLiteral("NullViews")), user,
                                      QStringLiteral("Tampered.bundle"));
    const QString code = executableOf(bundle);
    const QDateTime modified = QFileInfo(code).lastModified();
    // Corrupts the code but then restores its modification time, so only the content differs.
    ASSERT_TRUE(flipByte(code));
    QFile file(code);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
    EXPECT_THAT(idsOf(loader.loadAll(builtIn, user, agree)), ElementsAre("fixture"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Tampered.bundle: invalid or missing signature"));

    // Mended in place, with size, time and inode as they were: nothing that
    // lstat sees changed, so the rescan keeps the verdict without hashing.
    ASSERT_TRUE(flipByte(code));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
    // The mended bundle still counts as failed: nothing loads and the same diagnostic stays.
    EXPECT_TRUE(loader.loadBundles(user, true, agree).empty());
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Tampered.bundle: invalid or missing signature"));

    // Touched: checked again, and it loads.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Five seconds later than before: the changed time makes the loader verify the bundle again.
    file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_THAT(idsOf(loader.loadBundles(user, true, agree)),
                ElementsAre("null-views", "null-views-ok"));
    EXPECT_THAT(loader.diagnosticMessages(), IsEmpty());
}

// Loading keeps no descriptor open per plug-in, and when descriptors run out the diagnostic says
// so instead of blaming the signature.
TEST_F(PluginFaultTest, LoadedPlugInsKeepNoDescriptorAndRunningOutIsNamed) {
    const QStringList entries{QStringLiteral("NullViews"), QStringLiteral("NullDetail"),
                              QStringLiteral("StartStd"), QStringLiteral("StopStd"),
                              QStringLiteral("DetailViewStd")};
    for (const QString& entry : entries)
        copyBundle(faultyBundle(entry), user, entry + QStringLiteral(".bundle"));
    const int before = openDescriptors();
    const WidgetList widgets = loader.loadAll(builtIn, user, agree);
    // 11 widgets: fixture plus two from each of the five bundles.
    EXPECT_EQ(widgets.size(), 11u);
    EXPECT_LE(openDescriptors(), before) << "no descriptor per loaded plug-in";
    // DetailViewStd sorts first among the user bundles, so its widget comes right after fixture.
    EXPECT_EQ(widgets[1]->displayName(), QStringLiteral("Faulty detail-std"))
        << "plug-ins opened under reused descriptor numbers are still themselves";

    // Every descriptor taken: the diagnostic says so instead of blaming the seal.
    copyBundle(faultyBundle(QStringLiteral("PublicIPStd")), user, QStringLiteral("Late.bundle"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Caps the soft limit at 512 so the dup loop below ends quickly.
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken;
    // Calling dup(0) until it fails fills every free descriptor slot.
    for (int fd; (fd = ::dup(0)) >= 0;)
        taken.push_back(fd);
    // One left, enough to list the folder but not to check a bundle.
    ASSERT_FALSE(taken.empty());
    ::close(taken.back());
    taken.pop_back();
    // Late.bundle cannot be checked, so nothing loads.
    EXPECT_TRUE(loader.loadBundles(user, true, agree).empty());
    for (const int fd : taken)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped Late.bundle: velto had no file descriptor left to check or "
                            "load it (too many open files)"));
    // With descriptors back, Late.bundle is tried again: unlike a bad signature, this refusal was
    // not kept as a verdict.
    EXPECT_THAT(idsOf(loader.loadBundles(user, true, agree)), ElementsAre("ip-std", "ip-std-ok"))
        << "the next rescan loads it";
}

// The certificate's subject mixes a bidi override, a zero-width space and an isolate. Consent must
// receive it escaped, and the alert must wrap it in isolates.
TEST_F(PluginFaultTest, TheConsentAlertShowsASpoofingSignerSafelyWithItsFingerprint) {
    // The name reads "Canonical Ltd" once the override turns it around.
    const QString spoofing = QStringLiteral("Mallory\u202E\u200Bdtl lacinonaC\u2066");
    const TestCertificate certificate =
        makeTestCertificate(makeTempFolder(QStringLiteral("spoof")), spoofing);
    ASSERT_FALSE(certificate.certificatePath.isEmpty());
    const QString bundle =
        copyBundle(faultyBundle(QStringLiteral("NullViews")), user, QStringLiteral("Spoof.bundle"));
    // Signs the bundle with the test certificate and key; 0 means signing succeeded.
    ASSERT_EQ(runCodesign({QStringLiteral("sign"), QStringLiteral("--identity"),
                           certificate.certificatePath, QStringLiteral("--key"),
                           certificate.privateKeyPath, bundle}),
              0);
    // The fingerprint of the certificate's DER bytes, worked out here from the PEM file.
    QFile pem(certificate.certificatePath);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    QByteArray base64;
    // PEM armor lines begin with dashes; the remaining lines are the base64 of the DER
    // certificate.
    for (const QByteArray& line : pem.readAll().split('\n'))
        if (!line.startsWith("-----"))
            base64 += line;
    const QByteArray der = QByteArray::fromBase64(base64);
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());

    QString identity;
    QString fingerprint;
    // The consent callback records what would be shown and refuses, so nothing from the bundle
    // loads.
    loader.loadAll(builtIn, user, [&](const QString& shownIdentity, const QString& shownDigits) {
        identity = shownIdentity;
        fingerprint = shownDigits;
        return false;
    });
    EXPECT_EQ(identity, QStringLiteral("Mallory\\u{202e}\\u{200b}dtl lacinonaC\\u{2066}"));
    EXPECT_EQ(fingerprint, platform::DisplayText::shortFingerprint(sha256));
    // Sixteen digits in four groups of four plus three spaces gives 19 characters.
    EXPECT_EQ(fingerprint.size(), 19);

    const auto box = platform::ConsentAlert::make(identity, fingerprint);
    const QString text = box->informativeText();
    // U+2068 and U+2069, first strong isolate and pop directional isolate, enclose the name, and
    // the raw override never reaches the text.
    EXPECT_TRUE(text.startsWith(QStringLiteral("A plugin signed by \"\u2068Mallory\\u{202e}")));
    EXPECT_TRUE(text.contains(QStringLiteral("\u2069\" wants to load for the first time.")));
    EXPECT_TRUE(text.endsWith(fingerprint));
    EXPECT_FALSE(text.contains(QChar(0x202E)));
    box->show();
    box->grab().save(renderPath(QStringLiteral("consent-alert-spoofing-name.png")));
}

namespace {

/// A widget with the remote server role whose setRemoteServer() throws once told to.
class RemoteRoleWidget final : public VeltoWidget, public RemoteServerConfigurable {
public:
    QString id() const override { return QStringLiteral("remote"); }
    QString displayName() const override { return QStringLiteral("Remote hosts"); }
    void start(double) override {}
    void stop() override {}
    std::unique_ptr<QWidget> menuBarView() override { return std::make_unique<QLabel>(); }
    std::unique_ptr<QWidget> detailView() override { return std::make_unique<QLabel>(); }
    // Records url|token while throws is false; the test sets throws to make exactly one call fail.
    void setRemoteServer(const QString& url, const QString& token) override {
        if (throws)
            throw std::runtime_error("no");
        heard << url + QLatin1Char('|') + token;
    }
    bool throws = false;
    QStringList heard;
};

} // namespace

// Wraps a widget directly with GuardedWidget and a hand-made PluginBundleGuard, so the failure
// callback can be observed without loading any bundle.
TEST(GuardedRemoteWidgetTest, TheServerReachesTheWidgetAndAThrowFailsItOnce) {
    auto inner = std::make_shared<RemoteRoleWidget>();
    std::vector<QString> endings;
    auto guard = std::make_shared<PluginBundleGuard>();
    guard->bundleName = QStringLiteral("RemoteGauge.bundle");
    guard->onFailure = [&](const PluginFailure& failure) {
        endings.push_back(PluginCall::failureEnding(failure));
    };
    const auto wrapped = GuardedWidget::wrap(inner, QStringLiteral("remote"), guard);
    // The wrapper must itself implement RemoteServerConfigurable, so the host can find the role by
    // casting.
    auto* role = dynamic_cast<RemoteServerConfigurable*>(wrapped.get());
    ASSERT_NE(role, nullptr) << "the host finds the role on the guarded widget";
    role->setRemoteServer(QStringLiteral("http://p:9090"), QStringLiteral("t"));
    EXPECT_EQ(inner->heard, QStringList{"http://p:9090|t"});

    inner->throws = true;
    role->setRemoteServer(QStringLiteral("http://q:9090"), QString());
    // The throw is caught at the wrapper, which marks the widget failed and reports once through
    // onFailure.
    EXPECT_TRUE(wrapped->hasFailed());
    inner->throws = false;
    role->setRemoteServer(QStringLiteral("http://r:9090"), QString());
    // Only the first url reached the widget; the call made after the failure was not passed on.
    EXPECT_EQ(inner->heard.size(), 1) << "a failed widget is called no more";
    EXPECT_THAT(endings, ElementsAre(": widget remote failed while taking its server"));
}
