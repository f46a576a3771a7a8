/*
 * Tests IPAddressParser's walk over an interface list: it picks the local IPv4 address and gathers
 * per-link byte counters, preferring 64-bit counters from a LinkStats64Table matched by ifindex.
 * It also tests readCurrentState with injected getifaddrs, free and wide-counter functions. Those
 * fakes share globals (frees, fakeList), so each test sets them before use. The last test reads
 * the live system.
 */
#include "NetworkCore/IPAddressParser.h"

#include "FakeInterfaceList.h"
#include "NetworkCore/NetlinkLinkStats.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <net/if.h>
#include <vector>

namespace velto {
namespace {

constexpr unsigned kUp = IFF_UP;
constexpr unsigned kLoopback = IFF_UP | IFF_LOOPBACK;
// An empty table, so every link keeps its 32-bit counters.
const LinkStats64Table kNoWideCounters;

// Null when no counter carries that name.
const InterfaceCounters* named(const InterfaceState& state, const std::string& name) {
    const auto found = std::find_if(state.counters.begin(), state.counters.end(),
                                    [&](const InterfaceCounters& c) { return c.name == name; });
    return found == state.counters.end() ? nullptr : &*found;
}

TEST(IPAddressParserWalkTest, FirstUpNonLoopbackIPv4WinsAndLoopbackIsNeverChosen) {
    test::FakeInterfaceList list;
    // lo is loopback, tun0 has no address and eth1 is down, so wlan0 is the first that qualifies
    // and the later eth0 loses.
    list.inet("lo", kLoopback, 0x7f000001)
        .bare("tun0", kUp)
        .inet("eth1", 0, 0x0a000009) // down
        .inet("wlan0", kUp, 0xc0a8010a)
        .inet("eth0", kUp, 0x0a000002);
    EXPECT_EQ(IPAddressParser::walk(list.head(), kNoWideCounters).localIPv4, "192.168.1.10");

    test::FakeInterfaceList onlyLoopback;
    // Only a loopback entry and a down entry remain, so no address is chosen.
    onlyLoopback.inet("lo", kLoopback, 0x7f000001).inet("eth0", 0, 0x0a000002);
    EXPECT_FALSE(IPAddressParser::walk(onlyLoopback.head(), kNoWideCounters).localIPv4);
}

TEST(IPAddressParserWalkTest, CountsEveryLinkButLoopbackUpOrDown) {
    test::FakeInterfaceList list;
    // Expected: lo is dropped, br0 has no statistics, and the later eth0 link replaces the earlier
    // one's counters while keeping its first position; the inet entry gives localIPv4 10.0.0.2.
    list.link("lo", kLoopback, 1, test::linkStats(900, 900))
        .link("eth0", kUp, 2, test::linkStats(100, 200))
        .link("wlan0", 0, 3, test::linkStats(5, 6))             // down: still counted
        .link("br0", kUp, 4, std::nullopt)                      // no statistics: left out
        .inet("eth0", kUp, 0x0a000002)                          // not a link entry
        .link("eth0", kUp, 2, test::linkStats(0xffffffffu, 7)); // a repeat replaces
    const InterfaceState state = IPAddressParser::walk(list.head(), kNoWideCounters);
    EXPECT_EQ(state.counters, (std::vector<InterfaceCounters>{{"eth0", 0xffffffffu, 7, false},
                                                              {"wlan0", 5, 6, false}}));
    EXPECT_EQ(state.localIPv4, "10.0.0.2");
}

TEST(IPAddressParserWalkTest, PrefersTheKernelsWideCountersForTheSameLink) {
    test::FakeInterfaceList list;
    list.link("eth0", kUp, 2, test::linkStats(5, 6)).link("eth1", kUp, 7, test::linkStats(8, 9));
    // 2^32 + 5: what the 32-bit counter shows as 5.
    const LinkStats64Table wide{{1, 1, 1}, {2, 0x100000005ull, 6}, {3, 3, 3}};
    const InterfaceState state = IPAddressParser::walk(list.head(), wide);
    // eth0 has ifindex 2, which the table holds, so it takes the 64-bit counters and is marked
    // wide; ifindex 1 and 3 match no entry in the list.
    EXPECT_EQ(*named(state, "eth0"), (InterfaceCounters{"eth0", 0x100000005ull, 6, true}));
    EXPECT_EQ(*named(state, "eth1"), (InterfaceCounters{"eth1", 8, 9, false}))
        << "a link the table lacks keeps its 32-bit counters";
}

int failingGetIfAddrs(ifaddrs** list) {
    *list = nullptr;
    return -1;
}
int emptyGetIfAddrs(ifaddrs** list) {
    *list = nullptr;
    return 0;
}
int frees = 0;
// Only counts calls; the fake lists stay owned by the test.
void countingFree(ifaddrs*) {
    ++frees;
}

TEST(IPAddressParserReadTest, FailingOrEmptyListGivesNothing) {
    // Both a failed call and an empty list give an empty state, with no free of the null list.
    for (auto* get : {&failingGetIfAddrs, &emptyGetIfAddrs}) {
        frees = 0;
        const InterfaceState state =
            IPAddressParser::readCurrentState({get, &countingFree, nullptr});
        EXPECT_EQ(state, InterfaceState{});
        EXPECT_EQ(frees, 0);
    }
}

// The fake getifaddrs takes no context, so the list reaches it through this global.
test::FakeInterfaceList* fakeList = nullptr;
int fakeGetIfAddrs(ifaddrs** list) {
    *list = fakeList->head();
    return 0;
}
bool failingStats(LinkStats64Table& table) {
    // The entry matches eth0's ifindex; the expected 5 and 6 below show this partly filled table
    // is ignored after the failure.
    table.push_back({2, 1, 1}); // half-filled, then refused: must not be used
    return false;
}

TEST(IPAddressParserReadTest, FreesTheListOnceAndFallsBackWhenTheKernelRefusesWideCounters) {
    test::FakeInterfaceList list;
    list.link("eth0", kUp, 2, test::linkStats(5, 6));
    fakeList = &list;
    frees = 0;
    const InterfaceState state =
        IPAddressParser::readCurrentState({&fakeGetIfAddrs, &countingFree, &failingStats});
    EXPECT_EQ(state.counters, (std::vector<InterfaceCounters>{{"eth0", 5, 6, false}}));
    // One successful getifaddrs call leads to exactly one free.
    EXPECT_EQ(frees, 1);
}

TEST(IPAddressParserReadTest, LiveSystemAgreesWithTheKernelsLinkTable) {
    LinkStats64Table table;
    // Needs the kernel to answer RTM_GETSTATS; the table must be sorted by ifindex and include
    // loopback.
    ASSERT_TRUE(NetlinkLinkStats::read(table)) << "RTM_GETSTATS refused";
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.ifindex < b.ifindex; }));
    EXPECT_TRUE(findLinkStats(table, static_cast<int>(if_nametoindex("lo"))));

    const InterfaceState state = IPAddressParser::readCurrentState();
    EXPECT_FALSE(named(state, "lo")) << "loopback is never counted";
    for (const InterfaceCounters& c : state.counters) {
        // Every counted link took the kernel's 64-bit counters and still resolves to an ifindex by
        // name.
        EXPECT_TRUE(c.wide) << c.name;
        EXPECT_NE(if_nametoindex(c.name.c_str()), 0u) << c.name;
    }
}

} // namespace
} // namespace velto
