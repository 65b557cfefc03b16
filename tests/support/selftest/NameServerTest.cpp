#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "selftest/DnsQuery.h"
#include "support/Dnsmasq.h"
#include "support/SilentNameServer.h"
#include "support/WaitUntil.h"

namespace vyn::test {
namespace {

/// Sends an A query for `name` to `server`; answers the reply, or nothing when none came within a second.
template <class NameServer>
std::vector<std::uint8_t> askA(const NameServer& server, const std::string& name) {
    return askDns(server.address(), server.port(), name, kDnsTypeA, std::chrono::seconds(1));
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
    EXPECT_EQ(onlyAddress(askA(server, "host.test")), "192.0.2.1");
    const auto unknown = askA(server, "other.test");
    ASSERT_GE(unknown.size(), 4u);
    EXPECT_EQ(unknown[3] & 0x0f, 3);  // no such domain

    const auto address = server.address();
    const auto port = server.port();
    zone.addresses = {{"host.test", "192.0.2.2"}};
    server.setZone(zone);
    EXPECT_EQ(server.address(), address);
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(onlyAddress(askA(server, "host.test")), "192.0.2.2");
}

// On a busy machine another program's socket may take the port in the moment between the two runs. The taker
// here almost always wins that moment, since the new run starts only once the old one has been reaped.
TEST(DnsmasqTest, ANewZoneWaitsForItsPortWhileAnotherProgramHoldsIt) {
    DnsZone zone;
    zone.addresses = {{"host.test", "192.0.2.1"}};
    Dnsmasq server(zone);
    std::atomic<bool> restarted{false};
    std::thread taker([&restarted, host = server.address(), port = server.port()] {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Should the new run take the port first, there is nothing left to hold it against.
        bool taken = false;
        while (!restarted && !(taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)) {
        }
        if (taken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        ::close(fd);
    });
    zone.addresses = {{"host.test", "192.0.2.2"}};
    EXPECT_NO_THROW(server.setZone(zone));
    restarted = true;
    taker.join();
    EXPECT_EQ(onlyAddress(askA(server, "host.test")), "192.0.2.2");
}

TEST(SilentNameServerTest, ReadsQueriesAndNeverAnswers) {
    SilentNameServer server;
    EXPECT_TRUE(askA(server, "host.test").empty());
    EXPECT_TRUE(waitUntil([&] { return server.queries() >= 1; }));
}

}  // namespace
}  // namespace vyn::test
