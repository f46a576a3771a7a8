// The battery gauge against UPower played by python3-dbusmock on a private system bus.
#include "BatteryCore/UPowerReader.h"

#include "BatteryCore/BatteryMetricsSource.h"
#include "UPowerService.h"

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

// Every test gets a new UPowerService, and with it a new template instance; the bus underneath is
// shared across the suite.
class UPowerReaderTest : public ::testing::Test {
protected:
    // The outcome is kept in s_bus so SetUp can skip each test, not fail it, where no dbus-daemon
    // exists.
    static void SetUpTestSuite() { s_bus = test::UPowerService::startSystemBus(); }
    static void TearDownTestSuite() { test::UPowerService::stopSystemBus(); }

    void SetUp() override {
        if (!s_bus)
            GTEST_SKIP() << "no dbus-daemon to play the system bus";
        if (!m_service.start())
            GTEST_SKIP() << "python3-dbusmock's upower template did not start";
    }

    /// A source reading UPower, with @p machine's files for when the service is gone.
    static std::shared_ptr<BatteryMetricsSource> source(const char* machine = "desktop-mouse") {
        // The fixture folder supplies the kernel's power-supply files that the source falls back
        // to when UPower does not answer.
        return std::make_shared<BatteryMetricsSource>(std::string(VELTO_POWER_SUPPLY_FIXTURES) +
                                                          '/' + machine,
                                                      BatteryMetricsSource::Service::UPower);
    }

    /// Lets the service's signals arrive.
    static void settle() { QTest::qWait(100); }

    static inline bool s_bus = false;
    test::UPowerService m_service;
};

TEST_F(UPowerReaderTest, OnBattery) {
    m_service.addAC(QStringLiteral("line_power_AC"));
    m_service.addDischargingBattery(QStringLiteral("battery_BAT0"), QStringLiteral("5B10W13975"),
                                    42.0, 5400);
    // A mouse's battery on the same service: no battery of the computer.
    const QString mouse = m_service.addDischargingBattery(QStringLiteral("mouse_dev_hidpp"),
                                                          QStringLiteral("MX Master 3"), 65.0, 0);
    // Setting PowerSupply to false and this Type value marks the device as one the reader should
    // leave out; the size check of 1 below depends on that.
    m_service.setProperties(
        mouse, {{QStringLiteral("Type"), uint(5)}, {QStringLiteral("PowerSupply"), false}});
    auto battery = source("thinkpad-x1");
    // The 3600 s period keeps the timer quiet while the test calls tick() by hand.
    battery->start(3600);
    // latest() is set straight after start(), so start() does one read of its own.
    ASSERT_TRUE(battery->latest());
    const BatterySnapshot& snapshot = *battery->latest();
    EXPECT_EQ(snapshot.origin, BatteryOrigin::UPower) << "UPower first, though the files exist";
    ASSERT_EQ(snapshot.batteries.size(), 1u);
    const Battery& bat0 = snapshot.batteries[0];
    EXPECT_EQ(bat0.name, "BAT0");
    EXPECT_EQ(bat0.model, "5B10W13975");
    EXPECT_EQ(bat0.state, BatteryState::Discharging);
    // UPower's Percentage of 42 becomes a fraction: 42 / 100 = 0.42.
    EXPECT_DOUBLE_EQ(bat0.charge, 0.42);
    EXPECT_EQ(bat0.timeToEmpty, 5400.0);
    EXPECT_TRUE(std::isnan(bat0.timeToFull));
    EXPECT_TRUE(std::isnan(bat0.power)) << "the template gives no rate";
    // With one battery the headline charge is that battery's charge.
    EXPECT_DOUBLE_EQ(snapshot.headlineCharge(), 0.42);

    // Properties change between ticks; the device list is not asked for again.
    m_service.setProperties(QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0"),
                            {{QStringLiteral("Percentage"), 41.0},
                             {QStringLiteral("EnergyRate"), 8.5},
                             {QStringLiteral("EnergyFullDesign"), 110.0}});
    // The changed values show up on this very tick, so properties are read again at each tick.
    battery->tick();
    EXPECT_DOUBLE_EQ(battery->latest()->batteries[0].charge, 0.41);
    EXPECT_DOUBLE_EQ(battery->latest()->batteries[0].power, 8.5);
    // The expected 100/110 means the template's full energy of 100 Wh, divided by the design
    // energy of 110 just set.
    EXPECT_NEAR(battery->latest()->batteries[0].health(), 100.0 / 110.0, 1e-12);
}

TEST_F(UPowerReaderTest, ChargingWithTheTimeFromTheRate) {
    const QString path = m_service.addChargingBattery(QStringLiteral("battery_BAT0"),
                                                      QStringLiteral("DELL 7FHHV"), 80.0, 1800);
    auto battery = source();
    battery->start(3600);
    ASSERT_TRUE(battery->latest());
    ASSERT_EQ(battery->latest()->batteries.size(), 1u);
    EXPECT_EQ(battery->latest()->batteries[0].state, BatteryState::Charging);
    // A positive TimeToFull from the service passes through as seconds.
    EXPECT_EQ(battery->latest()->batteries[0].timeToFull, 1800.0);
    EXPECT_TRUE(std::isnan(battery->latest()->batteries[0].timeToEmpty));

    // The service has no estimate yet: 20 Wh to go at 20 W.
    m_service.setProperties(
        path, {{QStringLiteral("TimeToFull"), qlonglong(0)}, {QStringLiteral("EnergyRate"), 20.0}});
    // TimeToFull is now 0, so the reader works out the time itself: 80% of a 100 Wh full energy
    // leaves 20 Wh to go, and 20 Wh / 20 W = 1 h = 3600 s.
    battery->tick();
    EXPECT_DOUBLE_EQ(battery->latest()->batteries[0].timeToFull, 3600.0);
}

TEST_F(UPowerReaderTest, TwoBatteriesWithTheServicesSum) {
    m_service.addDischargingBattery(QStringLiteral("battery_BAT1"), QStringLiteral("01AV427"), 90.0,
                                    0);
    m_service.addDischargingBattery(QStringLiteral("battery_BAT0"), QStringLiteral("01AV421"), 40.0,
                                    0);
    // The display device says 65% (130 of 200 Wh), 12 W and 39000 s to empty. Neither battery
    // gives a time or a rate, so the combined time and power can only come from here.
    m_service.setupDisplayDevice(2, 65.0, 130.0, 200.0, 12.0, 39000, 0);
    auto battery = source();
    battery->start(3600);
    ASSERT_TRUE(battery->latest());
    const BatterySnapshot& snapshot = *battery->latest();
    ASSERT_EQ(snapshot.batteries.size(), 2u);
    // BAT0 was added after BAT1 yet comes first.
    EXPECT_EQ(snapshot.batteries[0].name, "BAT0") << "in the order of their names";
    EXPECT_DOUBLE_EQ(snapshot.headlineCharge(), 0.65);
    EXPECT_EQ(snapshot.combined.timeToEmpty, 39000.0);
    EXPECT_DOUBLE_EQ(snapshot.combined.power, 12.0);
}

TEST_F(UPowerReaderTest, TheBatteryRemoved) {
    const QString path = m_service.addDischargingBattery(QStringLiteral("battery_BAT0"),
                                                         QStringLiteral("5B10W13975"), 42.0, 5400);
    auto battery = source("thinkpad-x1");
    battery->start(3600);
    ASSERT_TRUE(battery->latest());
    ASSERT_EQ(battery->latest()->batteries.size(), 1u);

    m_service.removeDevice(path);
    // The snapshot must already leave the device out on this tick, so the reader notices the
    // removal during its own read.
    battery->tick(); // at once, before the service's signal arrives
    ASSERT_TRUE(battery->latest());
    EXPECT_EQ(battery->latest()->origin, BatteryOrigin::UPower);
    EXPECT_TRUE(battery->latest()->batteries.empty()) << "gone, not its last figures";
    // With no batteries the headline charge is NaN, not 0.
    EXPECT_TRUE(std::isnan(battery->latest()->headlineCharge()));

    m_service.addChargingBattery(QStringLiteral("battery_BAT0"), QStringLiteral("5B10W13975"), 43.0,
                                 3600);
    // Gives the DeviceAdded signal time to arrive so the next tick lists the device again.
    settle();
    battery->tick();
    ASSERT_EQ(battery->latest()->batteries.size(), 1u) << "put back: listed again";
    EXPECT_EQ(battery->latest()->batteries[0].state, BatteryState::Charging);
}

TEST_F(UPowerReaderTest, UPowerAbsentFallsBackToTheKernelsFiles) {
    m_service.addDischargingBattery(QStringLiteral("battery_BAT0"), QStringLiteral("5B10W13975"),
                                    42.0, 5400);
    auto battery = source("thinkpad-x1");
    battery->start(3600);
    ASSERT_EQ(battery->latest()->origin, BatteryOrigin::UPower);

    m_service.stop();
    // The service has left the bus, so this tick falls back to the files.
    battery->tick();
    ASSERT_TRUE(battery->latest());
    EXPECT_EQ(battery->latest()->origin, BatteryOrigin::Sysfs);
    ASSERT_EQ(battery->latest()->batteries.size(), 1u);
    // 0.76 comes from the thinkpad-x1 fixture files, not from the mock's 42%.
    EXPECT_DOUBLE_EQ(battery->latest()->batteries[0].charge, 0.76) << "the X1's own files";

    // The service comes back: the gauge asks it again.
    ASSERT_TRUE(m_service.start());
    m_service.addDischargingBattery(QStringLiteral("battery_BAT0"), QStringLiteral("5B10W13975"),
                                    40.0, 5000);
    // Lets the reader see the returned service before the next tick.
    settle();
    battery->tick();
    EXPECT_EQ(battery->latest()->origin, BatteryOrigin::UPower);
    EXPECT_DOUBLE_EQ(battery->latest()->batteries[0].charge, 0.40);
}

TEST_F(UPowerReaderTest, AServiceThatHangsIsLeftAloneForAWhile) {
    m_service.addDischargingBattery(QStringLiteral("battery_BAT0"), QStringLiteral("5B10W13975"),
                                    42.0, 5400);
    // EnumerateDevices will now take 1 s to answer.
    m_service.hangDeviceList(1.0);
    auto battery = source("thinkpad-x1");
    battery->start(3600);
    ASSERT_TRUE(battery->latest());
    // start() gave up waiting before the second ran out and read the files.
    EXPECT_EQ(battery->latest()->origin, BatteryOrigin::Sysfs) << "no answer in time";
    EXPECT_DOUBLE_EQ(battery->latest()->batteries.at(0).charge, 0.76);
    // The wait of 1.2 s outlasts the 1 s hang, so the one call has ended and been counted.
    QTest::qWait(1200); // the hung call ends
    EXPECT_EQ(m_service.deviceListCalls(), 1);
    // Runs kQuietReadsAfterTimeout − 1 more ticks after the read in start(); none of them may call
    // EnumerateDevices again.
    for (int tick = 1; tick < UPowerReader::kQuietReadsAfterTimeout; ++tick)
        battery->tick();
    EXPECT_EQ(m_service.deviceListCalls(), 1) << "not asked again while it is left alone";
    EXPECT_EQ(battery->latest()->origin, BatteryOrigin::Sysfs);
}

TEST_F(UPowerReaderTest, NoServiceOnTheBusAtAll) {
    m_service.stop();
    // The reader is built straight on the system bus, with no source and no fallback files.
    UPowerReader reader(QDBusConnection::systemBus());
    EXPECT_FALSE(reader.available());
    // An absent service gives std::nullopt, not an empty snapshot.
    EXPECT_EQ(reader.read(), std::nullopt);
}

} // namespace
} // namespace velto
