#pragma once

#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <vector>

namespace velto::test {

/// What one reading must hold; a NaN value or maximum matches only NaN.
struct ExpectedReading {
    const char* key;
    const char* label;
    double value;
    ReadingUnit unit;
    double maximum = std::numeric_limits<double>::quiet_NaN();
};

/// The readings @p widget hands the host, found as the host finds them. Checks that its
/// change notice is @p source's own and that each key is unique and begins with the
/// widget's id and a dot.
inline const ReadingList& readingsOf(VeltoWidget& widget, const Observable& source) {
    static const ReadingList none;
    auto* role = dynamic_cast<GaugeReadings*>(&widget);
    if (!role) {
        ADD_FAILURE() << "the widget does not play GaugeReadings";
        return none;
    }
    EXPECT_EQ(&role->readingChanges(), &source);
    const QString prefix = widget.id() + QLatin1Char('.');
    std::set<QString> keys;
    for (const Reading& reading : role->readings()) {
        EXPECT_TRUE(reading.key.startsWith(prefix)) << reading.key.toStdString();
        EXPECT_TRUE(keys.insert(reading.key).second) << "twice: " << reading.key.toStdString();
    }
    return role->readings();
}

/// Checks @p readings against @p expected, in order.
inline void expectReadings(const ReadingList& readings,
                           const std::vector<ExpectedReading>& expected) {
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    ASSERT_EQ(readings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Reading& reading = readings[i];
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(reading.key, QString::fromUtf8(expected[i].key));
        EXPECT_EQ(reading.label, QString::fromUtf8(expected[i].label));
        EXPECT_TRUE(same(reading.value, expected[i].value)) << reading.value;
        EXPECT_EQ(reading.unit, expected[i].unit);
        EXPECT_TRUE(same(reading.maximum, expected[i].maximum)) << reading.maximum;
    }
}

} // namespace velto::test
