// Every test runs through Tests/Support/isolated-test: in a network namespace
// of its own with only loopback up. These cases check that the namespace this
// binary runs in really has no way out, and that loopback still works.

#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// connect() on a datagram socket only picks a route; it sends nothing, so
// asking is safe even where the route exists. Returns errno, 0 on success.
int routeErrorTo(const char* address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    int family = AF_INET;
    if (::inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(443);
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(443);
        length = sizeof(sockaddr_in6);
    } else {
        return EINVAL;
    }
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int error =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

TEST(NetworkIsolation, NoInterfaceButLoopbackIsUpOrHasAnAddress) {
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0) << std::strerror(errno);
    bool loopbackUp = false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (loopback) {
            loopbackUp = loopbackUp || (entry->ifa_flags & IFF_UP) != 0;
            continue;
        }
        // A fresh namespace may hold tunnel devices (sit0, tunl0), always down.
        EXPECT_EQ(entry->ifa_flags & IFF_UP, 0u) << entry->ifa_name << " is up";
        if (entry->ifa_addr) {
            const int family = entry->ifa_addr->sa_family;
            EXPECT_TRUE(family != AF_INET && family != AF_INET6)
                << entry->ifa_name << " has an internet address";
        }
    }
    ::freeifaddrs(list);
    EXPECT_TRUE(loopbackUp) << "loopback is down: tests on 127.0.0.1 cannot run";
}

TEST(NetworkIsolation, PublicAddressesHaveNoRoute) {
    // A documentation address, a public resolver and their IPv6 kin: on any
    // machine with a default route these connect; here none may.
    for (const char* address : {"192.0.2.1", "1.1.1.1", "2001:db8::1", "2606:4700:4700::1111"}) {
        const int error = routeErrorTo(address);
        EXPECT_TRUE(error == ENETUNREACH || error == EHOSTUNREACH || error == EADDRNOTAVAIL)
            << address << ": " << (error ? std::strerror(error) : "a route exists");
    }
}

TEST(NetworkIsolation, LoopbackCarriesTcp) {
    for (const QHostAddress& loopback :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(loopback)) << server.errorString().toStdString();
        QTcpSocket client;
        client.connectToHost(loopback, server.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000)) << client.errorString().toStdString();
        ASSERT_TRUE(server.waitForNewConnection(5000));
        QTcpSocket* accepted = server.nextPendingConnection();
        client.write("v");
        ASSERT_TRUE(client.waitForBytesWritten(5000));
        ASSERT_TRUE(accepted->waitForReadyRead(5000));
        EXPECT_EQ(accepted->readAll(), QByteArray("v"));
    }
}

} // namespace
