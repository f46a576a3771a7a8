/*
 * Checks the form in which readings are handed to scripts. Each reading, with its alert level,
 * becomes one JSON object with key, label, value, unit word and level word, and the whole list
 * becomes one JSON array on a single line. Also checks the word used for each unit. Last, it
 * checks delayBeforeSignal(now, last signal, interval), which keeps change signals at least one
 * interval apart and holds the interval between kMinimumGap and kMaximumGap.
 */
#include "Readings/ServedReadings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;

namespace {
// JSON has no number for NaN or infinity, so readings holding them must come out as null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
} // namespace

TEST(ServedReadings, ReadingsBecomeOneJsonObjectEachWithNullForWhatCannotBeRead) {
    // Three readings cover the three alert levels and three kinds of value: finite, NaN and
    // infinite.
    const ServedReadingList readings{
        ServedReadings::serve(
            {QStringLiteral("cpu.total"), QStringLiteral("CPU"), 0.25, ReadingUnit::Ratio, kNaN},
            AlertLevel::Critical),
        ServedReadings::serve({QStringLiteral("gpu.utilization"), QStringLiteral("GPU \"0\""), kNaN,
                               ReadingUnit::Ratio, kNaN},
                              AlertLevel::Normal),
        ServedReadings::serve({QStringLiteral("network.rx"), QStringLiteral("Download"), kInfinity,
                               ReadingUnit::BytesPerSecond, kNaN},
                              AlertLevel::Warning)};
    const QByteArray line = ServedReadings::jsonLine(readings);
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "one line, for scripts that read line by line";

    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(line, &error).array();
    // Printing the line on failure shows what the parser rejected.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    ASSERT_EQ(array.size(), 3);
    const QJsonObject cpu = array.at(0).toObject();
    EXPECT_EQ(cpu.value(QStringLiteral("key")).toString(), QStringLiteral("cpu.total"));
    EXPECT_EQ(cpu.value(QStringLiteral("label")).toString(), QStringLiteral("CPU"));
    EXPECT_DOUBLE_EQ(cpu.value(QStringLiteral("value")).toDouble(), 0.25);
    EXPECT_EQ(cpu.value(QStringLiteral("unit")).toString(), QStringLiteral("ratio"));
    EXPECT_EQ(cpu.value(QStringLiteral("level")).toString(), QStringLiteral("critical"));
    // A label with quotes survives; NaN and infinity are no JSON numbers, so null.
    EXPECT_EQ(array.at(1)[QStringLiteral("label")].toString(), QStringLiteral("GPU \"0\""));
    EXPECT_TRUE(array.at(1)[QStringLiteral("value")].isNull());
    EXPECT_TRUE(array.at(2)[QStringLiteral("value")].isNull());
    EXPECT_EQ(array.at(2)[QStringLiteral("unit")].toString(), QStringLiteral("bytes_per_second"));
    EXPECT_EQ(array.at(2)[QStringLiteral("level")].toString(), QStringLiteral("warning"));

    // An empty list still ends with the newline, so every output here is exactly one line.
    EXPECT_EQ(ServedReadings::jsonLine({}), QByteArray("[]\n"));
}

TEST(ServedReadings, EveryUnitHasItsOwnWord) {
    const ReadingUnit units[] = {ReadingUnit::Ratio,
                                 ReadingUnit::Bytes,
                                 ReadingUnit::BytesPerSecond,
                                 ReadingUnit::DegreesCelsius,
                                 ReadingUnit::RevolutionsPerMinute,
                                 ReadingUnit::Watts,
                                 ReadingUnit::Seconds,
                                 ReadingUnit::Count};
    QStringList words;
    for (const ReadingUnit unit : units)
        words.append(ServedReadings::unitName(unit));
    EXPECT_EQ(words, (QStringList{"ratio", "bytes", "bytes_per_second", "celsius", "rpm", "watts",
                                  "seconds", "count"}));
}

// The arguments are the time now, the time of the last signal (NaN if none was sent) and the
// interval.
TEST(ServedReadings, ChangeSignalsKeepAtLeastOneIntervalApart) {
    using ServedReadings::delayBeforeSignal;
    // The first change goes out at once; a later one waits for what is left of the interval.
    EXPECT_EQ(delayBeforeSignal(10, kNaN, 2), 0);
    // A last signal at 10 with an interval of 2 allows the next at 12; at 10.5 that leaves 12 −
    // 10.5 = 1.5 to wait.
    EXPECT_DOUBLE_EQ(delayBeforeSignal(10.5, 10, 2), 1.5);
    // Exactly one interval after the last signal, there is nothing left to wait.
    EXPECT_EQ(delayBeforeSignal(12, 10, 2), 0);
    // Long past the interval, the wait stays 0, never negative.
    EXPECT_EQ(delayBeforeSignal(30, 10, 2), 0);
    // A tiny, zero, negative or unreadable interval still keeps signals apart.
    for (const double interval : {0.0, -1.0, 0.001, kNaN})
        EXPECT_NEAR(delayBeforeSignal(10, 10, interval), ServedReadings::kMinimumGap, 1e-9)
            << interval;
    // A huge one does not silence the bus for good.
    EXPECT_NEAR(delayBeforeSignal(10, 10, kInfinity), ServedReadings::kMaximumGap, 1e-9);
    // A clock that went back waits one interval at the most.
    EXPECT_DOUBLE_EQ(delayBeforeSignal(5, 100, 2), 2);
}
