/*
 * Tests the settings window against a real SettingsStore, PluginLoader and UserDefaults suite,
 * with two small fakes standing in for widgets and the updater. makeView builds each window with a
 * callback that counts how often the window asks the menu bar to reapply, and tests compare that
 * count with what a click wrote to the defaults. Store changes reach the window through queued
 * events, so tests call settle before they read labels or buttons. render shows the window,
 * settles it and saves a screenshot, which is why some tests draw the window at each step they
 * check.
 */
#include "Settings/SettingsView.h"

#include "Plugins/PluginLoader.h"
#include "Settings/RemoteHostsSection.h"
#include "Settings/RemoteServerToken.h"
#include "Settings/SettingsStore.h"
#include "Settings/UpdateControls.h"
#include "Settings/UpdatesSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <Updates/Updater.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// A widget that has only an id and a display name; it has no views and start and stop do nothing,
// so the window sees it only as a switch labelled with its name.
class NamedWidget final : public VeltoWidget {
public:
    NamedWidget(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) {}
    QString id() const override { return m_id; }
    QString displayName() const override { return m_name; }
    void start(double) override {}
    void stop() override {}
    std::unique_ptr<QWidget> menuBarView() override { return nullptr; }
    std::unique_ptr<QWidget> detailView() override { return nullptr; }

private:
    QString m_id;
    QString m_name;
};

// report stores the value before it emits the signal, so a handler that reads canCheckForUpdates
// already sees the new value; checks counts how many times a check was asked for.
class FakeUpdater final : public platform::Updater {
public:
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic = enabled; }
    void checkForUpdates() override { ++checks; }
    void report(bool value) {
        canCheck = value;
        Q_EMIT canCheckForUpdatesChanged(value);
    }
    bool canCheck = true;
    bool automatic = false;
    int checks = 0;
};

class SettingsViewTest : public testing::Test {
protected:
    // The callback adds one to toggles, so every test counts reapply requests; passing no controls
    // leaves the updates section out of the form. The width of 360 is the figure the huge-interval
    // test checks the minimum size hint against.
    std::unique_ptr<SettingsView> makeView(WidgetList widgets, UpdateControls* controls = nullptr) {
        auto view = std::make_unique<SettingsView>(settings, std::move(widgets), loader, controls,
                                                   [this] { ++toggles; });
        view->resize(360, 460);
        return view;
    }
    // A 20 ms wait lets queued notifications from the store reach the window before the next
    // assertion reads it.
    static void settle() { QTest::qWait(20); }
    static void render(SettingsView& view, const char* name) {
        view.show();
        settle();
        view.grab().save(test::renderPath(QString::fromLatin1(name)));
    }

    // One suite is shared by the store and the loader, so tests can write raw keys before makeView
    // and read raw keys after a click.
    platform::UserDefaults defaults{QStringLiteral("org.velto.settings-view")};
    SettingsStore settings{defaults};
    PluginLoader loader{defaults};
    int toggles = 0;
};

WidgetList gauges() {
    return {std::make_shared<NamedWidget>(QStringLiteral("cpu"), QStringLiteral("CPU")),
            std::make_shared<NamedWidget>(QStringLiteral("ram"), QStringLiteral("Memory"))};
}

} // namespace

TEST_F(SettingsViewTest, WidgetSwitchesWriteThroughTheStoreAndReapplyOnce) {
    const auto view = makeView(gauges());
    QCheckBox* ram = view->widgetSwitch(QStringLiteral("ram"));
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(ram->text(), QStringLiteral("Memory"));
    EXPECT_TRUE(ram->isChecked());

    // Unticking the switch writes false under the widget's own key and asks for one reapply.
    ram->click();
    EXPECT_EQ(defaults.value(QStringLiteral("widget.ram.enabled")), QJsonValue(false));
    EXPECT_EQ(toggles, 1);

    // Launch at login gives no reapply; the public IP and compact switches give one each, so the
    // count goes from 1 to 3.
    view->launchAtLoginSwitch()->click();
    EXPECT_EQ(toggles, 1) << "the menu bar does not depend on launch at login";
    view->publicIPSwitch()->click();
    view->compactSwitch()->click();
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(settings.compactMenuBar(), view->compactSwitch()->isChecked());
}

TEST_F(SettingsViewTest, TheStepperStaysWithinItsBounds) {
    // A stored 0 is shown as 1.0s, the value the first click below starts from.
    defaults.setValue(QStringLiteral("refreshInterval"), 0);
    const auto view = makeView({});
    EXPECT_EQ(view->refreshText()->text(), QStringLiteral("Refresh every 1.0s"));

    // One step up from 1.0 is 1.5, written to the store, with one reapply.
    view->increaseButton()->click();
    settle();
    EXPECT_EQ(settings.refreshInterval(), 1.5);
    EXPECT_EQ(view->refreshText()->text(), QStringLiteral("Refresh every 1.5s"));
    EXPECT_EQ(toggles, 1);

    // Writing the store directly moves the window but never calls the callback, which is why
    // toggles stays at 1 up to the end of the test.
    settings.setRefreshInterval(5.0);
    settle();
    EXPECT_FALSE(view->increaseButton()->isEnabled());
    // steppedInterval keeps results between 0.5 and 5.0 in steps of 0.5: 7.0 stepped down lands on
    // 5.0, 2.5 on 2.0, and the two ends stay where they are.
    EXPECT_EQ(SettingsView::steppedInterval(5.0, +1), 5.0);
    EXPECT_EQ(SettingsView::steppedInterval(0.5, -1), 0.5);
    EXPECT_EQ(SettingsView::steppedInterval(7.0, -1), 5.0);
    EXPECT_EQ(SettingsView::steppedInterval(2.5, -1), 2.0);
    settings.setRefreshInterval(0.5);
    settle();
    view->decreaseButton()->click();
    EXPECT_EQ(settings.refreshInterval(), 0.5);
    EXPECT_EQ(toggles, 1);
}

TEST_F(SettingsViewTest, AHandEditedIntervalShowsAsStoredWithoutWideningTheWindow) {
    // A hand-edited value far past the top is shown as stored, yet the label must not push the
    // window's minimum width past the 360 it was given.
    defaults.setValue(QStringLiteral("refreshInterval"), 1e308);
    const auto view = makeView(gauges());
    EXPECT_EQ(view->refreshText()->text(), QStringLiteral("Refresh every 1e+308s"));
    EXPECT_LT(view->minimumSizeHint().width(), 360);
    render(*view, "settings-window-huge-interval.png");
    EXPECT_FALSE(view->increaseButton()->isEnabled());
    // From a value above the range, a single step down lands on the top bound of 5.0.
    view->decreaseButton()->click();
    EXPECT_EQ(settings.refreshInterval(), 5.0) << "one step down brings it into the range";

    // A value below the range shows as 0.5s and leaves the decrease button disabled.
    settings.setRefreshInterval(1e-9);
    settle();
    EXPECT_EQ(view->refreshText()->text(), QStringLiteral("Refresh every 0.5s"));
    EXPECT_FALSE(view->decreaseButton()->isEnabled());
}

TEST_F(SettingsViewTest, TheCompactHelpNamesNoMac) {
    const auto view = makeView(gauges());
    const auto* help = view->findChild<QLabel*>(QStringLiteral("compactHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(),
              QStringLiteral("One tightly spaced item. Turns on by itself only if velto's own bar "
                             "runs out of room on a built-in screen and no external display is "
                             "connected."));
    render(*view, "settings-window-linux-texts.png");
}

TEST_F(SettingsViewTest, TheFormOrderWithAndWithoutUpdates) {
    // Lists page 0's layout items by class name; an item without a widget of its own is recorded
    // as "stepper".
    const auto formRows = [](const SettingsView& view) {
        QLayout* form = view.widget(0)->layout();
        QStringList kinds;
        for (int i = 0; i < form->count(); ++i) {
            if (QWidget* widget = form->itemAt(i)->widget())
                kinds.append(QString::fromLatin1(widget->metaObject()->className()));
            else
                kinds.append(QStringLiteral("stepper"));
        }
        return kinds;
    };
    const auto bare = makeView({});
    // With no widgets and no controls, the form starts at the stepper and has no updates section.
    EXPECT_THAT(formRows(*bare), testing::ElementsAre("stepper", "QCheckBox", "QCheckBox",
                                                      "QCheckBox", "QLabel", "QPushButton"));
    render(*bare, "settings-window.png");

    FakeUpdater updater;
    UpdateControls controls(updater);
    const auto full = makeView(gauges(), &controls);
    // The widget switches come first, in the order given, and the updates section sits just above
    // the final button.
    EXPECT_THAT(formRows(*full),
                testing::ElementsAre("QCheckBox", "QCheckBox", "stepper", "QCheckBox", "QCheckBox",
                                     "QCheckBox", "QLabel", "velto::UpdatesSection",
                                     "QPushButton"));
    EXPECT_EQ(full->tabText(0), QStringLiteral("Settings"));
    EXPECT_EQ(full->tabText(1), QStringLiteral("Alerts"));
    EXPECT_EQ(full->tabText(2), QStringLiteral("Diagnostics"));
    render(*full, "settings-window-updates.png");
}

TEST_F(SettingsViewTest, TheCheckButtonFollowsTheUpdater) {
    FakeUpdater updater;
    UpdateControls controls(updater);
    // The section is built on its own, without a window, from the same controls.
    UpdatesSection section(controls);
    // The button follows the updater only after a settle, since the value reaches the controls on
    // a later turn of the event loop.
    updater.report(false);
    settle();
    EXPECT_FALSE(section.checkButton()->isEnabled());
    updater.report(true);
    settle();
    ASSERT_TRUE(section.checkButton()->isEnabled());
    section.checkButton()->click();
    EXPECT_EQ(updater.checks, 1);
    section.automaticToggle()->click();
    EXPECT_TRUE(updater.automatic);
    EXPECT_TRUE(section.versionLabel()->text().startsWith(QStringLiteral("Version ")));
}

TEST_F(SettingsViewTest, TheRemoteHostsRowsRefuseWhatIsNotHttpAndKeepTheRest) {
    // The rows exist only when a widget with the id remote is in the list.
    EXPECT_EQ(makeView(gauges())->remoteHostsSection(), nullptr) << "no remote widget, no rows";
    WidgetList widgets = gauges();
    widgets.push_back(
        std::make_shared<NamedWidget>(QStringLiteral("remote"), QStringLiteral("Remote hosts")));
    const auto view = makeView(widgets);
    RemoteHostsSection* section = view->remoteHostsSection();
    ASSERT_NE(section, nullptr);
    view->show();
    settle();

    // Replaces the field's whole text by typing and presses Return, which is what commits the
    // value; settle then lets the section react.
    const auto type = [&](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    };
    // A non-http scheme shows the problem label, leaves the stored address empty and asks for no
    // reapply.
    type(section->urlField(), QStringLiteral("ftp://prometheus.lan"));
    EXPECT_TRUE(section->problemLabel()->isVisible());
    EXPECT_EQ(section->problemLabel()->text(), "The address must begin with http:// or https://.");
    EXPECT_TRUE(settings.remoteServerURL().isEmpty());
    EXPECT_EQ(toggles, 0);
    render(*view, "settings-window-remote-refused.png");

    // A valid https address with a port hides the label, is stored as typed and hands the widget
    // the new server with one reapply.
    type(section->urlField(), QStringLiteral("https://prometheus.lan:9090"));
    EXPECT_FALSE(section->problemLabel()->isVisible());
    EXPECT_EQ(settings.remoteServerURL(), "https://prometheus.lan:9090");
    EXPECT_EQ(toggles, 1) << "the widget is handed the new server";

    EXPECT_EQ(section->tokenField()->echoMode(), QLineEdit::Password);
    type(section->tokenField(), QStringLiteral("tok"));
    // The token is saved later than the key press, so the test waits up to two seconds for the
    // second reapply before it reads the store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggles == 2; }, 2000));
    EXPECT_EQ(settings.remoteServerToken().token(), "tok");
    EXPECT_TRUE(section->storageNote()->isVisible())
        << "no secret service was asked: the note says where the token is";
    render(*view, "settings-window-remote.png");
}
