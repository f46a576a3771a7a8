/*
 * Checks ThroughputCalculator::throughput, which turns two counter readings and the seconds
 * between them into bytes per second for each interface and for all of them together. Only
 * interfaces present in both readings are counted. The tests cover a missing previous reading,
 * zero, negative and NaN elapsed times, counters that go backwards, names repeated in a reading,
 * and counters above 32 bits, including a change of width between readings.
 */
#include "NetworkCore/ThroughputCalculator.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace velto {
namespace {

using Counters = std::vector<InterfaceCounters>;
using ThroughputCalculator::throughput;

TEST(ThroughputCalculatorTest, NoRatesWithoutAPreviousReadingOrPositiveElapsedTime) {
    const Counters before{{"eth0", 0, 0}};
    const Counters after{{"eth0", 4000, 1000}};
    // An empty previous reading gives an empty Throughput even when the elapsed time is positive.
    EXPECT_EQ(throughput({}, after, 2.0), Throughput{});
    // NaN is included because a plain check that elapsed is not positive would let it through.
    for (double elapsed : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(throughput(before, after, elapsed), Throughput{}) << elapsed;
    }
}

TEST(ThroughputCalculatorTest, RatesOverInterfacesInBothReadings) {
    const Counters before{{"eth0", 1000, 10}, {"gone0", 0, 0}, {"wlan0", 0, 0}};
    // new0 appears only in this reading and gone0 only in the earlier one, so neither shows up in
    // the rates.
    const Counters after{{"new0", 9999, 9999}, {"eth0", 2000, 10}, {"wlan0", 500, 300}};
    const Throughput result = throughput(before, after, 2.0);
    // eth0 received (2000 − 1000) / 2 = 500 and sent nothing; wlan0 received 500 / 2 = 250 and
    // sent 300 / 2 = 150.
    EXPECT_EQ(result.perInterface, (std::map<std::string, InterfaceRate>{
                                       {"eth0", {500.0, 0.0}}, {"wlan0", {250.0, 150.0}}}));
    // The totals add up the per-interface rates: 500 + 250 = 750 received and 0 + 150 = 150 sent.
    EXPECT_DOUBLE_EQ(result.rxBytesPerSec, 750.0);
    EXPECT_DOUBLE_EQ(result.txBytesPerSec, 150.0);
}

TEST(ThroughputCalculatorTest, BackwardsCounterCountsZeroInThatDirectionOnly) {
    const Counters before{{"eth0", 0xfffff000u, 100}};
    const Counters after{{"eth0", 0x10, 600}}; // received wrapped
    const Throughput result = throughput(before, after, 1.0);
    // The received count fell, so it gives 0. The sent count still gives (600 − 100) / 1 = 500.
    EXPECT_EQ(result.perInterface.at("eth0"), (InterfaceRate{0.0, 500.0}));
    EXPECT_EQ(result.rxBytesPerSec, 0.0);
    EXPECT_EQ(result.txBytesPerSec, 500.0);
}

TEST(ThroughputCalculatorTest, LastRepeatOfANameInThePreviousReadingWins) {
    const Counters before{{"eth0", 0, 0}, {"eth0", 900, 0}};
    const Counters after{{"eth0", 1000, 0}};
    // The first eth0 entry is overwritten by the second, so (1000 − 900) / 1 = 100 rather than
    // 1000.
    EXPECT_DOUBLE_EQ(throughput(before, after, 1.0).rxBytesPerSec, 100.0);
}

TEST(ThroughputCalculatorTest, WideCountersAboveTwoToThe32AndAChangeOfWidth) {
    const Counters before{{"eth0", 0x1'0000'0000ull, 0, true}};
    const Counters after{{"eth0", 0x1'0000'0000ull + 10'000'000'000ull, 0, true}};
    EXPECT_DOUBLE_EQ(throughput(before, after, 1.0).rxBytesPerSec, 1e10)
        << "10 GB in one second, which a 32-bit counter wraps twice in";

    // The same link read once through its 32-bit counters: not a 4 GiB burst.
    const Counters narrow{{"eth0", 5, 5, false}};
    const Counters wideAgain{{"eth0", 0x1'0000'0010ull, 0x1'0000'0010ull, true}};
    const Throughput result = throughput(narrow, wideAgain, 1.0);
    // Going from a narrow reading to a wide one yields 0 in both directions, not the roughly 2^32
    // jump between the raw values.
    EXPECT_EQ(result.perInterface.at("eth0"), (InterfaceRate{0.0, 0.0}));
}

} // namespace
} // namespace velto
