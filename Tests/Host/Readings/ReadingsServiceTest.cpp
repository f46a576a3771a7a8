// The readings service on the test's own session bus, asked and heard as a script would.

#include "Readings/ReadingsService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;

namespace {

/// Listens to ReadingsChanged as a separate client of the bus.
class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(QDBusConnection bus) : m_bus(bus) {
        m_bus.connect(ReadingsBus::kServiceName, ReadingsBus::kObjectPath, ReadingsBus::kInterface,
                      ReadingsBus::kChangedSignal, this, SLOT(heard(QList<velto::ServedReading>)));
    }
    QList<ServedReadingList> lists;

public Q_SLOTS:
    void heard(const QList<velto::ServedReading>& readings) { lists.append(readings); }

private:
    QDBusConnection m_bus;
};

/// @p method as a client would call it; the loop runs meanwhile, so that the service in
/// this same process can answer.
QDBusMessage ask(const QString& method = ReadingsBus::kGetMethod,
                 QDBusConnection bus = QDBusConnection::sessionBus()) {
    return bus.call(QDBusMessage::createMethodCall(ReadingsBus::kServiceName,
                                                   ReadingsBus::kObjectPath,
                                                   ReadingsBus::kInterface, method),
                    QDBus::BlockWithGui, 5000);
}

void spin(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ReadingsBusTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
        ReadingsBus::registerTypes();
    }

    ServedReadingList current{{QStringLiteral("cpu.total"), QStringLiteral("CPU"), 0.5,
                               QStringLiteral("ratio"), QStringLiteral("warning")},
                              {QStringLiteral("gpu.utilization"), QStringLiteral("GPU"),
                               std::numeric_limits<double>::quiet_NaN(), QStringLiteral("ratio"),
                               QStringLiteral("normal")}};
};

} // namespace

TEST_F(ReadingsBusTest, GetReadingsAnswersEveryCurrentReadingAndTheNameIsHeldOnce) {
    ReadingsService service([this] { return current; });
    ASSERT_TRUE(service.registerOnSessionBus()) << service.problem().toStdString();

    const QDBusMessage answer = ask();
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_EQ(answer.signature(), QStringLiteral("a(ssdss)"));
    const QDBusReply<QList<ServedReading>> reply = answer;
    ASSERT_TRUE(reply.isValid());
    ASSERT_EQ(reply.value().size(), 2);
    EXPECT_EQ(reply.value().at(0), current.at(0));
    EXPECT_EQ(reply.value().at(1).key, QStringLiteral("gpu.utilization"));
    EXPECT_TRUE(std::isnan(reply.value().at(1).value)) << "NaN crosses the bus as NaN";

    // What the source holds now is what the next call answers.
    current.removeLast();
    EXPECT_EQ(QDBusReply<QList<ServedReading>>(ask()).value(), current);

    // A second service finds the name held, says why and holds nothing; the first answers on.
    {
        ReadingsService second([] { return ServedReadingList(); });
        EXPECT_FALSE(second.registerOnSessionBus());
        EXPECT_FALSE(second.isRegistered());
        EXPECT_TRUE(second.problem().contains(ReadingsBus::kServiceName))
            << second.problem().toStdString();
    }
    EXPECT_EQ(QDBusReply<QList<ServedReading>>(ask()).value(), current);
}

TEST_F(ReadingsBusTest, TheNameGoesWithTheService) {
    {
        ReadingsService service([] { return ServedReadingList(); });
        ASSERT_TRUE(service.registerOnSessionBus());
    }
    ReadingsService again([] { return ServedReadingList(); });
    EXPECT_TRUE(again.registerOnSessionBus()) << again.problem().toStdString();
}

TEST_F(ReadingsBusTest, ManyChangesWithinOneIntervalGiveOneSignalWithTheLatestReadings) {
    ReadingsService service([this] { return current; });
    ASSERT_TRUE(service.registerOnSessionBus());
    service.setInterval(0.6);
    Listener listener(QDBusConnection::sessionBus());
    ASSERT_EQ(ask(ReadingsBus::kWatchMethod).type(), QDBusMessage::ReplyMessage);

    // Gauges ticking one after another: the first change is told at once...
    for (int tick = 0; tick < 5; ++tick) {
        current[0].value = tick / 10.0;
        service.changed();
        spin(20);
    }
    spin(150);
    ASSERT_EQ(listener.lists.size(), 1);
    EXPECT_EQ(service.signalsSent(), 1);

    // ...and the rest once the interval has passed since it, in one signal with the last values.
    spin(700);
    ASSERT_EQ(listener.lists.size(), 2);
    EXPECT_DOUBLE_EQ(listener.lists.back().at(0).value, 0.4);

    // Nothing changed since: nothing more is said.
    spin(700);
    EXPECT_EQ(listener.lists.size(), 2);
}

// Nobody watching, nothing is sent; a watcher hears changes until it unwatches or its
// connection to the bus goes, whichever comes first.
TEST_F(ReadingsBusTest, ChangesAreSignalledOnlyWhileAClientWatches) {
    ReadingsService service([this] { return current; });
    ASSERT_TRUE(service.registerOnSessionBus());
    service.setInterval(0.05);
    const auto tick = [&](int ms) {
        current[0].value += 0.01;
        service.changed();
        spin(ms);
    };
    tick(100);
    EXPECT_EQ(service.signalsSent(), 0) << "no watcher";

    // A client of its own, as a script is: its watch ends when it leaves the bus.
    const QString name = QStringLiteral("readings-watcher");
    {
        QDBusConnection script = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        Listener listener(script);
        ASSERT_EQ(ask(ReadingsBus::kWatchMethod, script).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(ask(ReadingsBus::kWatchMethod, script).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(service.watchers(), 1u) << "watching twice is one watch";
        tick(100);
        tick(100);
        EXPECT_GE(listener.lists.size(), 2);

        ASSERT_EQ(ask(ReadingsBus::kUnwatchMethod, script).type(), QDBusMessage::ReplyMessage);
        const int sent = service.signalsSent();
        tick(100);
        EXPECT_EQ(service.signalsSent(), sent) << "unwatched";

        ASSERT_EQ(ask(ReadingsBus::kWatchMethod, script).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(service.watchers(), 1u);
    }
    QDBusConnection::disconnectFromBus(name);
    QElapsedTimer clock;
    clock.start();
    while (service.watchers() > 0 && clock.elapsed() < 5000)
        spin(20);
    EXPECT_EQ(service.watchers(), 0u) << "the watch went with the client's connection";
    const int sent = service.signalsSent();
    tick(100);
    EXPECT_EQ(service.signalsSent(), sent);
}

#include "ReadingsServiceTest.moc"
