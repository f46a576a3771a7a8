/*
 * Tests the rule that chooses start, stop or nothing for a widget, and the tracker that applies it
 * from settings. Recording widgets append "<id> <call>" to a log shared within a test, so each
 * test checks the exact calls and their order. The tracker reads the enabled flag, refresh
 * interval, public IP and remote server settings from a SettingsStore over a UserDefaults domain.
 * It remembers the interval each widget runs at, so repeated applies with unchanged settings start
 * nothing.
 */
#include "MenuBar/WidgetLifecycle.h"

#include "Settings/RemoteServerToken.h"
#include "Settings/SettingsStore.h"

#include <QLabel>
#include <Storage/UserDefaults.h>
#include <VeltoPluginKit/PublicIPToggleable.h>
#include <VeltoPluginKit/RemoteServerConfigurable.h>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto;
using testing::ElementsAre;
using testing::IsEmpty;
using Action = WidgetLifecycleAction;

namespace {

/// Records each call as "<id> <call>" into a log shared by the widgets of a test.
class RecordingWidget : public VeltoWidget {
public:
    // The log is held by reference, so it must outlive the widget.
    RecordingWidget(QString id, std::vector<std::string>& log) : m_id(std::move(id)), m_log(log) {}
    QString id() const override { return m_id; }
    QString displayName() const override { return m_id; }
    // QString::number prints 2.0 as "2", which is why the expected log lines carry no decimals.
    void start(double interval) override { note("start " + QString::number(interval)); }
    void stop() override { note(QStringLiteral("stop")); }
    std::unique_ptr<QWidget> menuBarView() override { return std::make_unique<QLabel>(); }
    std::unique_ptr<QWidget> detailView() override { return std::make_unique<QLabel>(); }

protected:
    // It is protected so that the derived widgets log their own calls in the same format.
    void note(const QString& call) { m_log.push_back((m_id + ' ' + call).toStdString()); }

private:
    QString m_id;
    std::vector<std::string>& m_log;
};

// It adds the public IP toggle, so the tests see that setting reach the widget ahead of start.
class RecordingNetworkWidget final : public RecordingWidget, public PublicIPToggleable {
public:
    using RecordingWidget::RecordingWidget;
    void setPublicIPLookupEnabled(bool on) override { note(on ? "publicIP on" : "publicIP off"); }
};

class RecordingRemoteWidget final : public RecordingWidget, public RemoteServerConfigurable {
public:
    using RecordingWidget::RecordingWidget;
    // An empty URL and token log as "server  token " with two blanks.
    void setRemoteServer(const QString& url, const QString& token) override {
        note("server " + url + " token " + token);
    }
};

class WidgetLifecycleTrackerTest : public testing::Test {
protected:
    platform::UserDefaults defaults{QStringLiteral("org.velto.lifecycle-tests")};
    SettingsStore settings{defaults};
    WidgetLifecycleTracker tracker{settings};
    // The log is declared before the widgets, so it is destroyed after them, since members are
    // destroyed in reverse order.
    std::vector<std::string> log;
    std::shared_ptr<VeltoWidget> cpu =
        std::make_shared<RecordingWidget>(QStringLiteral("cpu"), log);
    std::shared_ptr<VeltoWidget> network =
        std::make_shared<RecordingNetworkWidget>(QStringLiteral("network"), log);
};

} // namespace

TEST(WidgetLifecycleRules, ActionAndItemWidth) {
    // These are the cases in order: not running and enabled starts; the same interval does
    // nothing; a new interval starts again; disabled and not running does nothing; running and
    // disabled stops. The nextafter case shows that intervals are compared exactly, with no
    // tolerance.
    EXPECT_EQ(WidgetLifecycle::action(std::nullopt, true, 2.0), Action::start(2.0));
    EXPECT_EQ(WidgetLifecycle::action(2.0, true, 2.0), Action::none());
    EXPECT_EQ(WidgetLifecycle::action(2.0, true, 5.0), Action::start(5.0));
    EXPECT_EQ(WidgetLifecycle::action(std::nullopt, false, 2.0), Action::none());
    EXPECT_EQ(WidgetLifecycle::action(2.0, false, 2.0), Action::stop());
    const double justAbove = std::nextafter(2.0, 3.0);
    EXPECT_EQ(WidgetLifecycle::action(2.0, true, justAbove), Action::start(justAbove));
    EXPECT_NE(Action::start(1.0), Action::start(2.0));

    // A width of 0 with content 37.2 gives 42, and 42 stays 42. Content 40.5 grows the width to
    // 45, and NaN content leaves it unchanged.
    EXPECT_EQ(WidgetLifecycle::itemWidth(0, 37.2), 42);
    EXPECT_EQ(WidgetLifecycle::itemWidth(42, 37.2), 42);
    EXPECT_EQ(WidgetLifecycle::itemWidth(42, 40.5), 45);
    EXPECT_EQ(WidgetLifecycle::itemWidth(42, std::nan("")), 42);
}

TEST_F(WidgetLifecycleTrackerTest, StartRestartWithANewIntervalStopAndStartAgain) {
    // Two applies at interval 2 give one start. The change to 5 calls start again with no stop
    // before it. Two disabled applies give a single stop, and enabling again starts at the stored
    // 5.
    settings.setRefreshInterval(2);
    tracker.apply(*cpu);
    tracker.apply(*cpu);
    EXPECT_EQ(tracker.runningInterval(QStringLiteral("cpu")), 2.0);
    settings.setRefreshInterval(5);
    tracker.apply(*cpu);
    EXPECT_EQ(tracker.runningInterval(QStringLiteral("cpu")), 5.0);
    settings.setEnabled(false, QStringLiteral("cpu"));
    tracker.apply(*cpu);
    tracker.apply(*cpu);
    EXPECT_EQ(tracker.runningInterval(QStringLiteral("cpu")), std::nullopt);
    settings.setEnabled(true, QStringLiteral("cpu"));
    tracker.apply(*cpu);
    EXPECT_THAT(log, ElementsAre("cpu start 2", "cpu start 5", "cpu stop", "cpu start 5"));
}

TEST_F(WidgetLifecycleTrackerTest, DisabledWidgetsAreNeverCalledAndBadIntervalsMeanOneSecond) {
    // A widget disabled from the outset gets no call at all, not even stop.
    settings.setEnabled(false, QStringLiteral("cpu"));
    tracker.applyEnabledState({cpu});
    EXPECT_THAT(log, IsEmpty());
    settings.setEnabled(true, QStringLiteral("cpu"));
    // Zero and negative intervals both come out as 1 second.
    settings.setRefreshInterval(0);
    tracker.apply(*cpu);
    settings.setRefreshInterval(-3);
    tracker.apply(*network);
    EXPECT_THAT(log, ElementsAre("cpu start 1", "network start 1"));
}

TEST_F(WidgetLifecycleTrackerTest, HandEditedIntervalsNeitherSpinNorFreezeTheGauges) {
    // 1e-9 is raised to 0.5 s and 1e308 is capped at 86400 s, one day. An ordinary 12 passes
    // through.
    settings.setRefreshInterval(1e-9);
    tracker.apply(*cpu);
    settings.setRefreshInterval(1e308);
    tracker.apply(*cpu);
    settings.setRefreshInterval(12);
    tracker.apply(*cpu);
    EXPECT_THAT(log, ElementsAre("cpu start 0.5", "cpu start 86400", "cpu start 12"));
}

TEST_F(WidgetLifecycleTrackerTest, EveryApplySendsThePublicIPSettingFirstInPresentationOrder) {
    // The network widget gets the public IP setting before its start, and the widgets are handled
    // in list order. The cpu widget has no toggle, so it gets no such call, and the setting is on
    // by default.
    tracker.applyEnabledState({network, cpu});
    EXPECT_THAT(log, ElementsAre("network publicIP on", "network start 1", "cpu start 1"));

    log.clear();
    // A second apply with nothing changed still resends the IP setting but starts nothing.
    tracker.applyEnabledState({network, cpu});
    EXPECT_THAT(log, ElementsAre("network publicIP on")) << "nothing changed but the IP setting";

    log.clear();
    settings.setPublicIPLookupEnabled(false);
    settings.setEnabled(false, QStringLiteral("network"));
    // The network widget gets "off" and is then stopped; cpu, being unchanged, is not called.
    tracker.applyEnabledState({network, cpu});
    EXPECT_THAT(log, ElementsAre("network publicIP off", "network stop"));
}

TEST_F(WidgetLifecycleTrackerTest, ARemoteWidgetIsHandedTheServerAndTokenBeforeItStarts) {
    const auto remote = std::make_shared<RecordingRemoteWidget>(QStringLiteral("remote"), log);
    tracker.applyEnabledState({remote});
    // The remote widget is not enabled by default, yet it still gets the empty server and token.
    EXPECT_THAT(log, ElementsAre("remote server  token ")) << "off by default, nothing set";

    log.clear();
    settings.setRemoteServerURL(QStringLiteral("http://p:9090"));
    settings.remoteServerToken().setToken(QStringLiteral("t"), nullptr);
    settings.setEnabled(true, QStringLiteral("remote"));
    tracker.applyEnabledState({remote});
    // The server and token reach the widget before its start.
    EXPECT_THAT(log, ElementsAre("remote server http://p:9090 token t", "remote start 1"));
    // The token is set back to empty, so later tests start with no token.
    settings.remoteServerToken().setToken(QString(), nullptr);
}
