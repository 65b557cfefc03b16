#include <cstdint>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Dnsmasq.h"
#include "support/SilentNameServer.h"
#include "support/WaitUntil.h"

namespace vyn::test {
namespace {

/// Sends an A query for `name` over UDP; answers the reply, or nothing when none came within a second.
std::vector<std::uint8_t> askA(unsigned short port, const std::string& name) {
    std::vector<std::uint8_t> query{0xab, 0xcd, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::size_t start = 0; start < name.size();) {
        const auto end = std::min(name.find('.', start), name.size());
        query.push_back(static_cast<std::uint8_t>(end - start));
        query.insert(query.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(end));
        start = end + 1;
    }
    query.insert(query.end(), {0, 0, 1, 0, 1});
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd pfd{fd, POLLIN, 0};
    std::vector<std::uint8_t> reply(512);
    const auto received = poll(&pfd, 1, 1000) == 1 ? recv(fd, reply.data(), reply.size(), 0) : -1;
    close(fd);
    reply.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    return reply;
}

/// The address of a reply that holds one A record, which dnsmasq puts last.
std::string onlyAddress(const std::vector<std::uint8_t>& reply) {
    if (reply.size() < 16 || reply[7] != 1) {
        return "";
    }
    return std::to_string(reply[reply.size() - 4]) + "." + std::to_string(reply[reply.size() - 3]) + "." +
           std::to_string(reply[reply.size() - 2]) + "." + std::to_string(reply[reply.size() - 1]);
}

TEST(DnsmasqTest, ServesTheZoneAndTakesANewOneOnTheSamePort) {
    DnsZone zone;
    zone.addresses = {{"host.test", "192.0.2.1"}};
    Dnsmasq server(zone);
    EXPECT_EQ(onlyAddress(askA(server.port(), "host.test")), "192.0.2.1");
    const auto unknown = askA(server.port(), "other.test");
    ASSERT_GE(unknown.size(), 4u);
    EXPECT_EQ(unknown[3] & 0x0f, 3);  // no such domain

    const auto port = server.port();
    zone.addresses = {{"host.test", "192.0.2.2"}};
    server.setZone(zone);
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(onlyAddress(askA(server.port(), "host.test")), "192.0.2.2");
}

TEST(SilentNameServerTest, ReadsQueriesAndNeverAnswers) {
    SilentNameServer server;
    EXPECT_TRUE(askA(server.port(), "host.test").empty());
    EXPECT_TRUE(waitUntil([&] { return server.queries() >= 1; }));
}

}  // namespace
}  // namespace vyn::test
