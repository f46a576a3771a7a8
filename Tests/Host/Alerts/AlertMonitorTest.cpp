// AlertMonitor driven by a recorder fed made-up readings, telling a notification server
// played by python3-dbusmock on the test's own session bus.

#include "NotificationServer.h"
#include "ReadingGauges.h"

#include <Alerts/AlertMonitor.h>
#include <Alerts/AlertNotifier.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <Readings/ReadingRecorder.h>
#include <VeltoPluginKit/ReadingFormat.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::reading;
using test::readingGauge;

const QStringList kWithActions{QStringLiteral("actions"), QStringLiteral("body")};
const QString kCPU = QStringLiteral("cpu.total");
const QString kMemory = QStringLiteral("ram.used");
// 14:04 on a day in local time, whatever the machine's zone.
const std::int64_t kWallNow = QDateTime(QDate(2026, 3, 4), QTime(14, 4)).toMSecsSinceEpoch();
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

class AlertMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        if (NotificationServer::python().isEmpty())
            GTEST_SKIP() << "python3-dbusmock is not installed";
        ASSERT_TRUE(m_server.start(kWithActions));
        m_notifier = std::make_unique<AlertNotifier>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_notifier->knowsCapabilities(); }, 10000));
        m_monitor =
            std::make_unique<AlertMonitor>(m_recorder, *m_notifier, [] { return kWallNow; });
        ASSERT_TRUE(m_recorder.follow(m_cpu));
        ASSERT_TRUE(m_recorder.follow(m_ram));
    }

    /// @p seconds one-second ticks of @p gauge at @p value; the monitor's wall clock says
    /// it is 14:04 at the end of each.
    void hold(test::ReadingGauge& gauge, double value, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            m_time += 1.0;
            gauge.set(value);
            QCoreApplication::processEvents();
        }
    }

    bool waitForNotifications(qsizetype count) {
        return QTest::qWaitFor([&] { return m_server.notifications().size() >= count; }, 10000);
    }

    /// Lets any call under way reach the server, then counts what it received.
    qsizetype settledCount() {
        QTest::qWait(200);
        return m_server.notifications().size();
    }

    double m_time = 1000.0;
    ReadingRecorder m_recorder{[this] { return m_time; }};
    std::shared_ptr<test::ReadingGauge> m_cpu = readingGauge(
        "cpu", {reading("cpu.total", "CPU", 0.1), reading("cpu.core.0", "Core 1", 0.1)});
    std::shared_ptr<test::ReadingGauge> m_ram = readingGauge(
        "ram", {reading("ram.used", "Memory", 2 * kGiB, ReadingUnit::Bytes, 16 * kGiB)});
    NotificationServer m_server;
    std::unique_ptr<AlertNotifier> m_notifier;
    std::unique_ptr<AlertMonitor> m_monitor;
};

TEST_F(AlertMonitorTest, ASustainedReadingIsOneNotificationUpdatedNotStacked) {
    m_monitor->setEnabled(true);
    QSignalSpy changed(m_monitor.get(), &AlertMonitor::levelsChanged);

    // Busy for less than the CPU's two minutes: nothing.
    hold(*m_cpu, 0.97, 100);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Normal);
    EXPECT_EQ(settledCount(), 0);

    hold(*m_cpu, 0.97, 40);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Warning);
    EXPECT_EQ(m_monitor->level(QStringLiteral("cpu.core.0")), AlertLevel::Normal);
    EXPECT_EQ(m_monitor->since(kCPU), 1001.0);
    EXPECT_EQ(changed.size(), 1);
    ASSERT_TRUE(waitForNotifications(1));
    // Staying busy tells nothing more.
    hold(*m_cpu, 0.98, 30);
    ASSERT_EQ(settledCount(), 1);
    const auto first = m_server.notifications()[0];
    EXPECT_EQ(first.summary, QStringLiteral("CPU at 97% for 2 minutes"));
    EXPECT_EQ(first.body, QStringLiteral("Warning: above 90% since 14:02"));
    EXPECT_EQ(changed.size(), 1);

    // Memory goes to warning, then critical: its one notification is replaced in place.
    hold(*m_ram, 15 * kGiB, 61);
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_EQ(m_monitor->level(kMemory), AlertLevel::Warning);
    hold(*m_ram, 15.9 * kGiB, 61);
    EXPECT_EQ(m_monitor->level(kMemory), AlertLevel::Critical);
    ASSERT_TRUE(waitForNotifications(3));
    EXPECT_EQ(settledCount(), 3);
    const auto sent = m_server.notifications();
    EXPECT_EQ(sent[1].replacesId, 0u);
    EXPECT_EQ(sent[1].summary, QStringLiteral("Memory at %1 for 1 minute")
                                   .arg(ReadingFormat::text(15 * kGiB, ReadingUnit::Bytes)));
    EXPECT_EQ(sent[2].replacesId, 2u) << "the memory's warning is replaced, not stacked";
    EXPECT_TRUE(sent[2].body.startsWith(u"Critical: above ")) << sent[2].body.toStdString();
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(AlertMonitorTest, ClearingWithdrawsTheNotificationAndANewCrossingStartsAfresh) {
    m_monitor->setEnabled(true);
    hold(*m_cpu, 0.95, 125);
    ASSERT_TRUE(waitForNotifications(1));
    QSignalSpy changed(m_monitor.get(), &AlertMonitor::levelsChanged);

    // Within the margin of the threshold: still high, nothing withdrawn.
    hold(*m_cpu, 0.87, 20);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Warning);
    QTest::qWait(200);
    EXPECT_TRUE(m_server.closed().isEmpty());

    hold(*m_cpu, 0.40, 1);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Normal);
    EXPECT_TRUE(std::isnan(m_monitor->since(kCPU)));
    EXPECT_EQ(changed.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.closed() == QList<uint>{1}; }, 10000));

    hold(*m_cpu, 0.95, 125);
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_EQ(m_server.notifications()[1].replacesId, 0u);
}

TEST_F(AlertMonitorTest, SnoozeHoldsTheNextNotificationBackButNotTheLevel) {
    m_monitor->setEnabled(true);
    QSignalSpy snoozed(m_notifier.get(), &AlertNotifier::snoozeRequested);
    QSignalSpy opened(m_monitor.get(), &AlertMonitor::openRequested);
    hold(*m_cpu, 0.95, 125);
    ASSERT_TRUE(waitForNotifications(1));
    QTest::qWait(100);

    m_server.emitActionInvoked(1, QStringLiteral("snooze"));
    ASSERT_TRUE(snoozed.wait(10000));
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Warning);

    // Cleared and crossed again within the hour: the level shows, nothing is told.
    hold(*m_cpu, 0.40, 5);
    hold(*m_cpu, 0.95, 125);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Warning);
    EXPECT_EQ(settledCount(), 1);
    // Another reading was not snoozed.
    hold(*m_ram, 15 * kGiB, 61);
    EXPECT_TRUE(waitForNotifications(2));

    // The CPU's notification was withdrawn when it cleared; the memory's is shown.
    QTest::qWait(100);
    m_server.emitActionInvoked(2, QStringLiteral("open"));
    EXPECT_TRUE(opened.wait(10000));
}

TEST_F(AlertMonitorTest, WithTheMasterSwitchOffNothingRisesOrIsTold) {
    QSignalSpy changed(m_monitor.get(), &AlertMonitor::levelsChanged);
    EXPECT_FALSE(m_monitor->isEnabled());
    hold(*m_cpu, 0.99, 150);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Normal);
    EXPECT_EQ(settledCount(), 0);
    EXPECT_TRUE(changed.isEmpty());

    // Turned on, the history already held counts; turned off, the alert is taken back.
    m_monitor->setEnabled(true);
    hold(*m_cpu, 0.99, 1);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Warning);
    ASSERT_TRUE(waitForNotifications(1));
    m_monitor->setEnabled(false);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Normal);
    EXPECT_EQ(changed.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.closed() == QList<uint>{1}; }, 10000));
    hold(*m_cpu, 0.99, 5);
    EXPECT_EQ(settledCount(), 1);
}

TEST_F(AlertMonitorTest, AGivenRuleReplacesTheDefaultUnderTheMasterSwitch) {
    AlertRule quick;
    quick.direction = AlertDirection::Above;
    quick.warning = 0.5;
    quick.duration = 5.0;
    quick.margin = 0.05;
    quick.enabled = true;
    m_monitor->setRule(kCPU, quick);
    hold(*m_cpu, 0.6, 10);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Normal) << "the master switch is off";

    m_monitor->setEnabled(true);
    EXPECT_EQ(m_monitor->rule(kCPU).key, "cpu.total");
    EXPECT_EQ(m_monitor->rule(kCPU).warning, 0.5);
    hold(*m_cpu, 0.6, 1);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Warning);
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(m_server.notifications()[0].summary, QStringLiteral("CPU at 60% for 10 seconds"));

    // The reading's own switch off: back to normal, the notification withdrawn.
    quick.enabled = false;
    m_monitor->setRule(kCPU, quick);
    hold(*m_cpu, 0.6, 1);
    EXPECT_EQ(m_monitor->level(kCPU), AlertLevel::Normal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.closed() == QList<uint>{1}; }, 10000));

    // Back to the default: two minutes at 90%.
    m_monitor->clearRule(kCPU);
    EXPECT_EQ(m_monitor->rule(kCPU).warning, 0.9);
}

TEST_F(AlertMonitorTest, AReadingThatIsGoneIsBackToNormalAndWithdrawn) {
    m_monitor->setEnabled(true);
    const auto disks = readingGauge(
        "disk", {reading("disk.root.used", "/", 0.97), reading("disk.usb.used", "USB", 0.97)});
    ASSERT_TRUE(m_recorder.follow(disks));
    hold(*disks, 0.97, 65);
    EXPECT_EQ(m_monitor->level(QStringLiteral("disk.usb.used")), AlertLevel::Warning);
    ASSERT_TRUE(waitForNotifications(2));
    QTest::qWait(100);
    QSignalSpy changed(m_monitor.get(), &AlertMonitor::levelsChanged);

    // The stick is pulled; the CPU's tick in between leaves the disks' levels alone.
    hold(*m_cpu, 0.2, 1);
    EXPECT_EQ(m_monitor->level(QStringLiteral("disk.usb.used")), AlertLevel::Warning);
    m_time += 1.0;
    disks->replace({reading("disk.root.used", "/", 0.97)});
    QCoreApplication::processEvents();
    EXPECT_EQ(m_monitor->level(QStringLiteral("disk.usb.used")), AlertLevel::Normal);
    EXPECT_EQ(m_monitor->level(QStringLiteral("disk.root.used")), AlertLevel::Warning);
    EXPECT_EQ(changed.size(), 1);
    const uint usb = m_server.notifications()[0].summary.startsWith(u"USB") ? 1 : 2;
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.closed() == QList<uint>{usb}; }, 10000));
}

// The monitor keeps where each reading's ring is; a widget silent for longer than the
// history keeps a ring has its rings forgotten meanwhile, and must find the new ones.
TEST(AlertMonitorHistoryTest, AWidgetBackAfterItsRingsWereForgottenIsWatchedOnItsNewRings) {
    double time = 0.0;
    ReadingRecorder recorder{[&] { return time; }};
    AlertNotifier notifier;
    AlertMonitor monitor(recorder, notifier);
    monitor.setEnabled(true);
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0.1)});
    const auto ram = readingGauge(
        "ram", {reading("ram.used", "Memory", 2 * kGiB, ReadingUnit::Bytes, 16 * kGiB)});
    ASSERT_TRUE(recorder.follow(cpu));
    ASSERT_TRUE(recorder.follow(ram));
    const auto tick = [&](test::ReadingGauge& gauge, double value) {
        time += 1.0;
        gauge.set(value);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 30; ++i)
        tick(*cpu, 0.5);
    // The CPU widget is turned off for longer than rings are kept; memory goes on.
    for (int i = 0; i < 700; ++i)
        tick(*ram, 2 * kGiB);
    ASSERT_EQ(recorder.history().ring(kCPU), nullptr) << "the silent widget's ring is forgotten";
    for (int i = 0; i < 125; ++i)
        tick(*cpu, 0.99);
    EXPECT_EQ(monitor.level(kCPU), AlertLevel::Warning);
}

TEST(AlertMonitorRefreshTest, SlowRefreshesStillMakeOneRun) {
    double time = 0.0;
    ReadingRecorder recorder{[&] { return time; }};
    AlertNotifier notifier(QDBusConnection(QStringLiteral("velto-test-no-bus")));
    AlertMonitor monitor(recorder, notifier);
    monitor.setEnabled(true);
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0.1)});
    ASSERT_TRUE(recorder.follow(cpu));
    const auto hold = [&](double interval, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            time += interval;
            cpu->set(0.99);
            QCoreApplication::processEvents();
        }
    };
    // Samples 20 seconds apart are a gauge that stopped, unless it refreshes that slowly.
    hold(20.0, 10);
    EXPECT_EQ(monitor.level(kCPU), AlertLevel::Normal);
    monitor.setRefreshInterval(20.0);
    hold(20.0, 7);
    EXPECT_EQ(monitor.level(kCPU), AlertLevel::Warning);
}

TEST(AlertMonitorWithoutServerTest, LevelsRiseAndClearWithNoNotificationService) {
    double time = 0.0;
    ReadingRecorder recorder{[&] { return time; }};
    AlertNotifier notifier;
    AlertMonitor monitor(recorder, notifier);
    monitor.setEnabled(true);
    const auto cpu = readingGauge("cpu", {reading("cpu.total", "CPU", 0.1)});
    ASSERT_TRUE(recorder.follow(cpu));
    for (int i = 0; i < 125; ++i) {
        time += 1.0;
        cpu->set(0.99);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(monitor.level(kCPU), AlertLevel::Warning);
    time += 1.0;
    cpu->set(0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.level(kCPU), AlertLevel::Normal);
}

} // namespace
} // namespace velto
