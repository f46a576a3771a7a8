/*
 * Builds a getifaddrs-style list in memory for the network tests. Each Node holds its ifaddrs
 * entry together with the address storage, statistics and name it points into. add() chains the
 * previous entry's ifa_next to each new entry, in the order the entries are added. inet, link and
 * bare fill in the address by family and return the list for chaining.
 */
#include "FakeInterfaceList.h"

#include <linux/if_packet.h>
#include <netinet/in.h>

namespace velto::test {

FakeInterfaceList::Node& FakeInterfaceList::add(const std::string& name, unsigned flags) {
    // A deque leaves existing elements in place on emplace_back, so earlier ifa_next, ifa_name and
    // ifa_addr pointers stay valid.
    Node& node = m_nodes.emplace_back();
    node.name = name;
    node.entry.ifa_name = node.name.data();
    node.entry.ifa_flags = flags;
    // The new entry's ifa_next stays null from value-initialisation, which ends the list.
    if (m_nodes.size() > 1) {
        m_nodes[m_nodes.size() - 2].entry.ifa_next = &node.entry;
    }
    return node;
}

FakeInterfaceList& FakeInterfaceList::inet(const std::string& name, unsigned flags,
                                           std::uint32_t hostOrder) {
    Node& node = add(name, flags);
    auto* address = reinterpret_cast<sockaddr_in*>(&node.address);
    address->sin_family = AF_INET;
    // For example, 0xc0a8010a is stored in network order and reads back as 192.168.1.10.
    address->sin_addr.s_addr = htonl(hostOrder);
    node.entry.ifa_addr = reinterpret_cast<sockaddr*>(&node.address);
    return *this;
}

FakeInterfaceList& FakeInterfaceList::link(const std::string& name, unsigned flags, int ifindex,
                                           std::optional<rtnl_link_stats> stats) {
    Node& node = add(name, flags);
    auto* address = reinterpret_cast<sockaddr_ll*>(&node.address);
    address->sll_family = AF_PACKET;
    address->sll_ifindex = ifindex;
    node.entry.ifa_addr = reinterpret_cast<sockaddr*>(&node.address);
    if (stats) {
        // The statistics are copied into the node, so ifa_data points at storage that lives as
        // long as the list; without statistics ifa_data stays null.
        node.stats = *stats;
        node.entry.ifa_data = &node.stats;
    }
    return *this;
}

FakeInterfaceList& FakeInterfaceList::bare(const std::string& name, unsigned flags) {
    add(name, flags);
    return *this;
}

// Every counter other than the two byte counts is zero.
rtnl_link_stats linkStats(std::uint32_t rx, std::uint32_t tx) {
    rtnl_link_stats stats{};
    stats.rx_bytes = rx;
    stats.tx_bytes = tx;
    return stats;
}

} // namespace velto::test
