/*
 * Tests the netlink parsing and composing functions on hand-made byte buffers, then the live
 * reader against the kernel. Buffer lays messages out as the kernel does: each appended piece is
 * padded to the netlink alignment and the enclosing message's length is rewritten after every
 * piece, so chained attribute() calls grow the last message. The parsers take a buffer, the
 * sequence number of the current request, an output list and a changed flag. The tests pin down
 * which messages are kept, when More, Done or Failed comes back, and when the flag is set.
 */
#include "NetworkCore/NetlinkInterfaces.h"

#include "Gauges/GaugeKit/OpenDescriptors.h"
#include "NetworkCore/IPAddressParser.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <vector>

namespace velto {
namespace {

using NetlinkInterfaces::IPv4Address;
using NetlinkInterfaces::Link;
using NetlinkInterfaces::Status;

// Made-up netlink buffers, message by message, padded as the kernel pads them.
class Buffer {
public:
    // Starts a message with length zero in its header; close() fills it in, e.g. a link header
    // gives 16 + 16 = 32 bytes.
    template <typename Header>
    Buffer& message(std::uint16_t type, std::uint32_t sequence, const Header& header) {
        m_start = m_bytes.size();
        nlmsghdr nl{};
        nl.nlmsg_type = type;
        nl.nlmsg_seq = sequence;
        append(&nl, sizeof nl);
        append(&header, sizeof header);
        return close();
    }
    // rta_len leaves out the trailing padding: the name lo gives RTA_LENGTH(3) = 7 while the
    // buffer grows by 8, taking the message from 32 to 40 bytes.
    Buffer& attribute(std::uint16_t type, const void* data, std::size_t length) {
        const rtattr rta{static_cast<unsigned short>(RTA_LENGTH(length)), type};
        append(&rta, sizeof rta);
        append(data, length);
        return close();
    }
    // The length counts the terminating NUL.
    Buffer& text(std::uint16_t type, const char* value) {
        return attribute(type, value, std::strlen(value) + 1);
    }
    Buffer& address(std::uint16_t type, const char* dotted) {
        // inet_addr gives the address in network byte order, as an address attribute carries it.
        const in_addr_t value = ::inet_addr(dotted);
        return attribute(type, &value, sizeof value);
    }
    // A DONE message with a 4-byte zero payload.
    Buffer& done(std::uint32_t sequence) { return message(NLMSG_DONE, sequence, int{0}); }
    std::span<const std::byte> bytes() const { return m_bytes; }

private:
    void append(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const std::byte*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
        m_bytes.resize(NLMSG_ALIGN(m_bytes.size()));
    }
    Buffer& close() {
        // Measured from the current message's start after every piece, so the length stays right
        // however many attributes follow.
        const auto length = static_cast<std::uint32_t>(m_bytes.size() - m_start);
        // nlmsg_len is the first field of nlmsghdr, so it occupies the message's first four bytes.
        std::memcpy(m_bytes.data() + m_start, &length, sizeof length);
        return *this;
    }
    std::vector<std::byte> m_bytes;
    std::size_t m_start = 0;
};

ifinfomsg linkHeader(int ifindex, unsigned flags) {
    ifinfomsg header{};
    header.ifi_index = ifindex;
    header.ifi_flags = flags;
    return header;
}

ifaddrmsg addressHeader(int ifindex, unsigned char family = AF_INET) {
    ifaddrmsg header{};
    header.ifa_family = family;
    header.ifa_index = static_cast<std::uint32_t>(ifindex);
    return header;
}

std::uint32_t ip(const char* dotted) {
    return ::inet_addr(dotted);
}

TEST(NetlinkInterfacesTest, ReadsLinksAndAddressesAndNoticesTheKernelsAnnouncements) {
    const std::uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    Buffer links;
    links.message(RTM_NEWLINK, 7, linkHeader(1, IFF_UP | IFF_LOOPBACK)).text(IFLA_IFNAME, "lo");
    links.message(RTM_NEWLINK, 7, linkHeader(2, IFF_UP))
        .attribute(IFLA_ADDRESS, mac, sizeof mac)
        .text(IFLA_IFNAME, "eth0");
    // Sequence 6 answers an earlier request, so the parser skips it though it sits among the
    // wanted messages.
    links.message(RTM_NEWLINK, 6, linkHeader(9, 0)).text(IFLA_IFNAME, "stale"); // earlier reply
    links.message(RTM_NEWLINK, 7, linkHeader(3, IFF_UP)).text(IFLA_IFNAME, "wg0");

    std::vector<Link> parsed;
    bool changed = false;
    // More, because the buffer holds no DONE message and the dump is not over.
    EXPECT_EQ(NetlinkInterfaces::appendLinks(links.bytes(), 7, parsed, changed), Status::More);
    // Only the link given an IFLA_ADDRESS attribute has the last field true.
    EXPECT_EQ(parsed, (std::vector<Link>{{1, IFF_UP | IFF_LOOPBACK, "lo", false},
                                         {2, IFF_UP, "eth0", true},
                                         {3, IFF_UP, "wg0", false}}));
    EXPECT_FALSE(changed) << "a reply to an earlier request is no announcement";

    Buffer addresses;
    // Sequence 0 marks the kernel's own message: it sets the flag, but its address is not
    // collected.
    addresses.message(RTM_NEWADDR, 0, addressHeader(2)).address(IFA_ADDRESS, "10.0.0.9");
    addresses.message(RTM_NEWADDR, 8, addressHeader(3))
        .address(IFA_ADDRESS, "10.8.0.1")
        .address(IFA_LOCAL, "10.8.0.2"); // point-to-point: the local end is ours
    // An IPv6 header is skipped whatever its payload holds.
    addresses.message(RTM_NEWADDR, 8, addressHeader(2, AF_INET6)).address(IFA_ADDRESS, "1.1.1.1");
    addresses.message(RTM_NEWADDR, 8, addressHeader(2)).address(IFA_ADDRESS, "192.168.1.4");
    addresses.done(8);
    // Anything after DONE is ignored, and the result is Done.
    addresses.message(RTM_NEWADDR, 8, addressHeader(2)).address(IFA_ADDRESS, "9.9.9.9");
    std::vector<IPv4Address> read;
    EXPECT_EQ(NetlinkInterfaces::appendIPv4Addresses(addresses.bytes(), 8, read, changed),
              Status::Done);
    EXPECT_EQ(read, (std::vector<IPv4Address>{{3, ip("10.8.0.2")}, {2, ip("192.168.1.4")}}))
        << "IPv4 only, in dump order, nothing after the dump's end";
    EXPECT_TRUE(changed) << "the kernel's own message (sequence 0) announces a change";
}

TEST(NetlinkInterfacesTest, ErrorsAndTruncatedMessagesFailTheDump) {
    Buffer error;
    // An error message with a negative errno for the current request fails the whole dump.
    error.message(NLMSG_ERROR, 5, nlmsgerr{-EPERM, {}});
    LinkStats64Table table;
    bool changed = false;
    EXPECT_EQ(NetlinkInterfaces::appendStats(error.bytes(), 5, table, changed), Status::Failed);

    Buffer links;
    links.message(RTM_NEWLINK, 5, linkHeader(2, IFF_UP)).text(IFLA_IFNAME, "eth0");
    std::vector<Link> parsed;
    // Cutting four bytes leaves the message shorter than its length field says (36 of 40), so the
    // parser fails and appends nothing.
    const std::span<const std::byte> cut = links.bytes().first(links.bytes().size() - 4);
    EXPECT_EQ(NetlinkInterfaces::appendLinks(cut, 5, parsed, changed), Status::Failed);
    EXPECT_TRUE(parsed.empty());
}

TEST(NetlinkInterfacesTest, ComposesWithTheInterfaceListsRules) {
    // Link 2 is down, link 4 has no hardware address and link 5 has no counters.
    const std::vector<Link> links{{1, IFF_UP | IFF_LOOPBACK, "lo", false},
                                  {2, 0, "eth0", true},
                                  {3, IFF_UP, "wlan0", true},
                                  {4, IFF_UP, "wg0", false},
                                  {5, IFF_UP, "new0", true}};
    const std::vector<IPv4Address> addresses{{1, ip("127.0.0.1")},
                                             {2, ip("10.0.0.2")}, // link down
                                             {8, ip("10.9.9.9")}, // unknown link
                                             {3, ip("192.168.1.10")},
                                             {4, ip("10.8.0.2")}};
    // Entries are index, received and sent bytes; the value above 32 bits shows the counters pass
    // through at full width.
    const LinkStats64Table stats{{1, 9, 9}, {2, 5, 6}, {3, 0x100000005ull, 7}, {4, 1, 1}};
    const InterfaceState state = NetlinkInterfaces::compose(links, addresses, stats);
    // The loopback address, the down link's address and unknown link 8's address are passed over,
    // so the first address on an up, known, non-loopback link wins.
    EXPECT_EQ(state.localIPv4, "192.168.1.10");
    // Counters follow link order; the down eth0 still has its counters listed.
    EXPECT_EQ(state.counters, (std::vector<InterfaceCounters>{{"eth0", 5, 6, true},
                                                              {"wlan0", 0x100000005ull, 7, true}}))
        << "no loopback, no link without a hardware address, none the counters lack";
}

TEST(NetlinkInterfacesTest, LiveReaderAgreesWithTheInterfaceList) {
    // Counts the process's descriptors that point at sockets before the reader exists.
    const int sockets = test::openDescriptorsTo("socket:");
    NetlinkInterfaceReader reader;
    const std::optional<InterfaceState> first = reader.read();
    ASSERT_TRUE(first) << "the routing socket or a dump was refused";
    // A second read on the same reader must reuse its socket rather than open another.
    const std::optional<InterfaceState> second = reader.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(test::openDescriptorsTo("socket:"), sockets + 1)
        << "one socket for the reader's life";

    // Read after both live reads, so received bytes can only have grown since the first one.
    const InterfaceState listed = IPAddressParser::readCurrentState();
    EXPECT_EQ(second->localIPv4, listed.localIPv4);
    ASSERT_EQ(second->counters.size(), listed.counters.size());
    for (std::size_t i = 0; i < listed.counters.size(); ++i) {
        EXPECT_EQ(second->counters[i].name, listed.counters[i].name);
        EXPECT_GE(listed.counters[i].rxBytes, first->counters[i].rxBytes);
    }
}

} // namespace
} // namespace velto
