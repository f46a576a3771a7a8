// The words of alert notifications: durations in words and the texts of each level.

#include <Alerts/AlertTexts.h>
#include <gtest/gtest.h>
#include <limits>

namespace velto {
namespace {

// Durations are truncated, not rounded: 10.9 gives "10 seconds", 3599 s is 59.98 minutes and reads
// "59 minutes", and 7300 s is about 2.03 hours and reads "2 hours". The unit changes exactly at
// 60, 3600 and 86400 seconds, and the singular form appears only for a count of 1.
TEST(AlertTextsTest, DurationsReadInTheLargestWholeUnitRoundedDown) {
    const struct {
        double seconds;
        const char* words;
    } cases[] = {
        {0.0, "0 seconds"},
        {1.0, "1 second"},
        {10.9, "10 seconds"},
        {59.99, "59 seconds"},
        {60.0, "1 minute"},
        {125.0, "2 minutes"},
        {3599.0, "59 minutes"},
        {3600.0, "1 hour"},
        {7300.0, "2 hours"},
        {3.0 * 86400.0, "3 days"},
        // Nothing to count: never a negative or garbage number.
        {-5.0, "0 seconds"},
        {std::numeric_limits<double>::quiet_NaN(), "0 seconds"},
    };
    // Streaming c.seconds into the failure message shows which case failed, since every case
    // shares this one line.
    for (const auto& c : cases)
        EXPECT_EQ(AlertTexts::duration(c.seconds), QString::fromUtf8(c.words)) << c.seconds;
    // Infinity is checked only by its ending: it has to stay in days rather than fall back to "0
    // seconds" the way NaN and negative values do.
    EXPECT_TRUE(AlertTexts::duration(std::numeric_limits<double>::infinity()).endsWith(u"days"));
}

// Sets only the direction and the two thresholds; every other field keeps AlertRule's default
// member values.
AlertRule rule(AlertDirection direction, double warning, double critical) {
    AlertRule made;
    made.direction = direction;
    made.warning = warning;
    made.critical = critical;
    return made;
}

TEST(AlertTextsTest, NotificationsNameTheReadingItsValueAndTheLevel) {
    // kNone marks a level with no threshold. In the third case Critical is asked for while only
    // the 0.90 warning exists, so the body reads "Warning: above 90%".
    const double none = AlertRule::kNone;
    const struct {
        Reading reading;
        AlertRule rule;
        AlertLevel level;
        // stayed is given in seconds and is worded the same way as duration(): 61 gives "1 minute"
        // and 125 gives "2 minutes".
        double stayed;
        // An invalid QTime() drops the " since" part, as the battery case shows, while QTime(0, 0)
        // is valid and gives "since 00:00".
        QTime since;
        const char* summary;
        const char* body;
    } cases[] = {
        {{"cpu.total", "CPU", 0.97, ReadingUnit::Ratio},
         rule(AlertDirection::Above, 0.90, none),
         AlertLevel::Warning,
         125.0,
         QTime(14, 2),
         "CPU at 97% for 2 minutes",
         "Warning: above 90% since 14:02"},
        {{"ram.used", "Memory", 0.99, ReadingUnit::Ratio},
         rule(AlertDirection::Above, 0.90, 0.97),
         AlertLevel::Critical,
         61.0,
         QTime(9, 5),
         "Memory at 99% for 1 minute",
         "Critical: above 97%, and above 90% since 09:05"},
        // A level with no threshold of its own reads as the one it has.
        {{"cpu.total", "CPU", 0.97, ReadingUnit::Ratio},
         rule(AlertDirection::Above, 0.90, none),
         AlertLevel::Critical,
         10.0,
         QTime(23, 59),
         "CPU at 97% for 10 seconds",
         "Warning: above 90% since 23:59"},
        {{"battery.BAT0.charge", "Battery", 0.08, ReadingUnit::Ratio},
         rule(AlertDirection::Below, 0.10, 0.05),
         AlertLevel::Warning,
         30.0,
         QTime(),
         "Battery at 8% for 30 seconds",
         "Warning: below 10%"},
        // No label: the key still tells which reading it is.
        {{"sensors.k10temp.tctl", " ", 93.0, ReadingUnit::DegreesCelsius},
         rule(AlertDirection::Above, 90.0, 95.0),
         AlertLevel::Warning,
         12.0,
         QTime(0, 0),
         "sensors.k10temp.tctl at 93\u202F°C for 12 seconds",
         "Warning: above 90\u202F°C since 00:00"},
    };
    for (const auto& c : cases) {
        const auto texts = AlertTexts::notification(c.reading, c.rule, c.level, c.stayed, c.since);
        EXPECT_EQ(texts.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(texts.body, QString::fromUtf8(c.body));
    }
}

} // namespace
} // namespace velto
