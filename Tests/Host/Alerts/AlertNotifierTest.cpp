// AlertNotifier against a notification server played by python3-dbusmock on
// the test's own session bus, and with no server at all.

#include "NotificationServer.h"

#include <Alerts/AlertNotifier.h>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using velto::AlertNotifier;

namespace {

// Capability lists for the fake server: kWithActions includes "actions", which the tests expect to
// make offersActions() true, and kWithoutActions leaves it out, which they expect to make it
// false.
const QStringList kWithActions{QStringLiteral("actions"), QStringLiteral("body")};
const QStringList kWithoutActions{QStringLiteral("body"), QStringLiteral("body-markup")};
// The action list expected in each Notify, in the Desktop Notifications form: each action key is
// followed by its label, here two keys with two labels.
const QStringList kVeltoActions{QStringLiteral("snooze"), QStringLiteral("Snooze 1 hour"),
                                QStringLiteral("open"), QStringLiteral("Open velto")};

class AlertNotifierTest : public testing::Test {
protected:
    // The fake server needs a Python interpreter with python3-dbusmock, so every fixture test is
    // skipped when none is found.
    void SetUp() override {
        if (NotificationServer::python().isEmpty())
            GTEST_SKIP() << "python3-dbusmock is not installed";
    }

    // Starts the server and a notifier that has learned its capabilities.
    std::unique_ptr<AlertNotifier> startWith(const QStringList& capabilities) {
        // These are EXPECT rather than ASSERT, so a server that fails to start or a notifier that
        // never learns the capabilities still returns a notifier. The wait keeps tests that read
        // offersActions() from racing the capability query.
        EXPECT_TRUE(m_server.start(capabilities));
        auto notifier = std::make_unique<AlertNotifier>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->knowsCapabilities(); }, 10000));
        return notifier;
    }

    bool waitForNotifications(qsizetype count) {
        return QTest::qWaitFor([&] { return m_server.notifications().size() >= count; }, 10000);
    }

    // Each test gets its own fixture, so every test starts its own server.
    NotificationServer m_server;
};

TEST_F(AlertNotifierTest, SustainedAlertIsOneNotificationUpdatedInPlace) {
    auto notifier = startWith(kWithActions);
    EXPECT_TRUE(notifier->offersActions());

    notifier->notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 93%"),
                     QStringLiteral("for 2 minutes"));
    ASSERT_TRUE(waitForNotifications(1));
    notifier->notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 97%"),
                     QStringLiteral("for 3 minutes"));
    ASSERT_TRUE(waitForNotifications(2));
    notifier->notify(QStringLiteral("memory.used"), QStringLiteral("Memory at 95%"),
                     QStringLiteral("for 1 minute"));
    ASSERT_TRUE(waitForNotifications(3));

    const auto sent = m_server.notifications();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].appName, QStringLiteral("velto"));
    // A replacesId of 0 asks the server for a new notification, not for an update.
    EXPECT_EQ(sent[0].replacesId, 0u);
    EXPECT_EQ(sent[0].summary, QStringLiteral("CPU at 93%"));
    EXPECT_EQ(sent[0].body, QStringLiteral("for 2 minutes"));
    EXPECT_EQ(sent[0].actions, kVeltoActions);
    // The server numbers from 1: the update replaces the first one.
    EXPECT_EQ(sent[1].replacesId, 1u);
    EXPECT_EQ(sent[1].summary, QStringLiteral("CPU at 97%"));
    EXPECT_EQ(sent[2].replacesId, 0u) << "another rule gets a notification of its own";
}

TEST_F(AlertNotifierTest, UpdatesMadeBeforeTheServerAnswersAreFoldedIntoOne) {
    auto notifier = startWith(kWithActions);
    for (const char* text : {"CPU at 91%", "CPU at 94%", "CPU at 98%"})
        notifier->notify(QStringLiteral("cpu.total"), QString::fromLatin1(text), QString());
    ASSERT_TRUE(waitForNotifications(2));
    // Three notify calls go out before any reply arrives. After two arrive, this pause gives a
    // stray third Notify time to show up before the exact size check.
    QTest::qWait(200);

    const auto sent = m_server.notifications();
    ASSERT_EQ(sent.size(), 2) << "a second Notify sent without the first's id would stack";
    EXPECT_EQ(sent[0].summary, QStringLiteral("CPU at 91%"));
    EXPECT_EQ(sent[1].replacesId, 1u);
    EXPECT_EQ(sent[1].summary, QStringLiteral("CPU at 98%"));
}

TEST_F(AlertNotifierTest, ClosedOrWithdrawnNotificationsStartAfresh) {
    auto notifier = startWith(kWithActions);
    const QString rule = QStringLiteral("cpu.total");

    notifier->notify(rule, QStringLiteral("CPU at 97%"), QString());
    ASSERT_TRUE(waitForNotifications(1));
    // This pause lets the server's reply with id 1 reach the notifier, so withdraw closes a known
    // id.
    QTest::qWait(100);
    notifier->withdraw(rule);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.closed() == QList<uint>{1}; }, 10000));
    notifier->notify(rule, QStringLiteral("CPU at 96%"), QString());
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_EQ(m_server.notifications()[1].replacesId, 0u);

    // The user closes it on the server's side.
    QTest::qWait(100);
    // This closes id 2 with reason 2, which the notification spec defines as dismissed by the
    // user. The next notify for the rule must then start a new notification (replacesId 0).
    m_server.emitNotificationClosed(2, 2);
    QTest::qWait(200);
    notifier->notify(rule, QStringLiteral("CPU at 95%"), QString());
    ASSERT_TRUE(waitForNotifications(3));
    EXPECT_EQ(m_server.notifications()[2].replacesId, 0u);

    // Withdrawn before the server answered: closed once the id is known.
    notifier->withdraw(rule);
    // This withdraws id 3. Then "gpu" is notified and withdrawn at once, before its id 4 comes
    // back, so the close of 4 must wait until the reply arrives. The expected closed list is {1,
    // 3, 4} in that order.
    QTest::qWait(100);
    notifier->notify(QStringLiteral("gpu"), QStringLiteral("GPU at 99%"), QString());
    notifier->withdraw(QStringLiteral("gpu"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.closed() == QList<uint>{1, 3, 4}; }, 10000));
}

TEST_F(AlertNotifierTest, ActionsOfOwnNotificationsBecomeRequests) {
    auto notifier = startWith(kWithActions);
    QSignalSpy snoozed(notifier.get(), &AlertNotifier::snoozeRequested);
    QSignalSpy opened(notifier.get(), &AlertNotifier::openRequested);
    notifier->notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 97%"), QString());
    notifier->notify(QStringLiteral("memory.used"), QStringLiteral("Memory at 95%"), QString());
    ASSERT_TRUE(waitForNotifications(2));
    QTest::qWait(100);

    // Another application's notification, then ours: only ours counts.
    m_server.emitActionInvoked(77, QStringLiteral("snooze"));
    // Ids are numbered from 1 in send order, so id 2 belongs to memory.used. Id 77 was never sent
    // by this notifier and must be ignored.
    m_server.emitActionInvoked(2, QStringLiteral("snooze"));
    ASSERT_TRUE(snoozed.wait(10000));
    // The pause lets a stray second snooze arrive before the size check.
    QTest::qWait(100);
    ASSERT_EQ(snoozed.size(), 1);
    EXPECT_EQ(snoozed[0][0].toString(), QStringLiteral("memory.used"));

    m_server.emitActionInvoked(77, QStringLiteral("open"));
    m_server.emitActionInvoked(1, QStringLiteral("open"));
    ASSERT_TRUE(opened.wait(10000));
    QTest::qWait(100);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(snoozed.size(), 1);
}

TEST_F(AlertNotifierTest, ActionsAreLeftOutWhereTheServerOffersNone) {
    auto notifier = startWith(kWithoutActions);
    EXPECT_FALSE(notifier->offersActions());
    notifier->notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 97%"), QString());
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_TRUE(m_server.notifications()[0].actions.isEmpty());
}

TEST_F(AlertNotifierTest, ANewServerIsAskedAgainAndStartsAfresh) {
    auto notifier = startWith(kWithoutActions);
    notifier->notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 97%"), QString());
    ASSERT_TRUE(waitForNotifications(1));
    QTest::qWait(100);

    m_server.stop();
    QSignalSpy learned(notifier.get(), &AlertNotifier::capabilitiesLearned);
    ASSERT_TRUE(m_server.start(kWithActions));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->offersActions(); }, 10000));

    notifier->notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 98%"), QString());
    // The restarted server's record holds only what it has received, so one call is expected and
    // sent[0] is the new text.
    ASSERT_TRUE(waitForNotifications(1));
    const auto sent = m_server.notifications();
    EXPECT_EQ(sent[0].replacesId, 0u) << "the old server's id means nothing to the new one";
    EXPECT_EQ(sent[0].actions, kVeltoActions);

    QSignalSpy snoozed(notifier.get(), &AlertNotifier::snoozeRequested);
    QTest::qWait(100);
    // Id 1 is the first notification the new server handed out.
    m_server.emitActionInvoked(1, QStringLiteral("snooze"));
    EXPECT_TRUE(snoozed.wait(10000)) << "signals of the new server are heard";
}

// Collects what Qt would print, to show that a missing server prints nothing.
QStringList g_printed;
// This records every message whatever its type, so any output from the notifier fails the test
// below.
void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_printed << text;
}

TEST(AlertNotifierWithoutServerTest, NothingIsShownPrintedOrWaitedFor) {
    g_printed.clear();
    // The previous handler is kept so it can be restored, and g_printed is cleared first in case
    // the test runs again.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        // The notifier lives in an inner scope, so anything it prints while being destroyed is
        // still collected before the handler is restored.
        AlertNotifier notifier;
        QSignalSpy snoozed(&notifier, &AlertNotifier::snoozeRequested);
        for (int i = 0; i < 5; ++i)
            notifier.notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 97%"), QString());
        notifier.withdraw(QStringLiteral("memory.used"));
        // With no server, the notifier is still expected to finish its capability query and then
        // report no actions. The calls made before that point must produce no output.
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.knowsCapabilities(); }, 10000));
        EXPECT_FALSE(notifier.offersActions());
        QTest::qWait(300);
        notifier.notify(QStringLiteral("cpu.total"), QStringLiteral("CPU at 98%"), QString());
        notifier.withdraw(QStringLiteral("cpu.total"));
        QTest::qWait(300);
        EXPECT_TRUE(snoozed.isEmpty());
    }
    qInstallMessageHandler(previous);
    // On failure, the collected messages are printed one per line.
    EXPECT_TRUE(g_printed.isEmpty()) << g_printed.join(u'\n').toStdString();
}

} // namespace
