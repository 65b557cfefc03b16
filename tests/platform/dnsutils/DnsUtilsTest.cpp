/*
 * Checks DnsUtils' address and service queries against name servers that the tests run themselves.
 * zone() describes the records, one dnsmasq shared by the DnsUtilsTest suite serves them, and a
 * DnsSandbox in each query test points the resolver at a server, or at an address where nothing
 * answers. The sandbox has to stand before the first query and outlive the last one. The failure
 * tests need no dnsmasq: a silent server, a closed port and a namespace without routes tell a
 * time-out, a refusal and a missing network apart.
 */
#include "platform/dnsutils/DnsUtils.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/NetworkNamespace.h"
#include "support/SilentNameServer.h"

namespace vyn::dns {
namespace {

using test::DnsZone;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Both zone() and the TCP test build their names here, so served and expected targets cannot drift
// apart. The first label alone has 39 or 40 characters, so thirty targets take over 1100 bytes.
std::string bigServiceTarget(int i) {
    return "server-number-" + std::to_string(i) + "-with-a-rather-long-name.example.test";
}

DnsZone zone() {
    DnsZone zone;
    zone.addresses = {
        {"a-only.test", "10.1.2.3", 300}, {"a-only.test", "10.1.2.4", 300}, {"v6-only.test", "2001:db8::6", 120}};
    zone.aliases = {{"alias.test", "a-only.test"}};
    // An entry reads port, priority, weight, while ServiceResourceRecord's constructor takes
    // priority, weight, port: 80, 1, 5 here is checked below as (1, 5, 80).
    zone.services = {{"_svc._tcp.s.test", "one.test", 80, 1, 5},
                     {"_svc._tcp.s.test", "two.test", 8080, 2, 0},
                     {"_none._tcp.s.test", "", 0, 0, 0}};
    // Thirty records do not fit the 512 bytes of a plain UDP answer.
    for (int i = 0; i < 30; ++i) {
        zone.services.push_back({"_big._tcp.s.test", bigServiceTarget(i), 443, 1, 1});
    }
    return zone;
}

// Shares one server between the tests, which do no more than ask it questions. What differs per
// test, the resolver's settings, belongs to that test's own sandbox.
class DnsUtilsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new test::Dnsmasq(zone()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static test::Dnsmasq* server_;
};

test::Dnsmasq* DnsUtilsTest::server_ = nullptr;

// The auto parameter makes this a template, so it takes ARecord and AAAARecord vectors alike.
std::vector<std::string> addressesOf(const auto& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(record.getAddress());
    }
    return result;
}

// Goes through the stream operator, so that a failed comparison shows a name such as TIMEOUT
// rather than a number.
std::string print(DnsQueryResult::Result result) {
    std::ostringstream out;
    out << result;
    return out.str();
}

TEST_F(DnsUtilsTest, AddressQueriesTellRecordsFromMissingTypesAndNames) {
    test::DnsSandbox sandbox(server_->address(), server_->port());
    // A name that exists with the other address type gives NO_RECORDS, a name that does not exist
    // gives NO_SUCH_DOMAIN. The trailing dot of "v6-only.test." must make no difference, and
    // example.com lies outside the names zone() defines.
    const struct {
        const char* name;
        DnsQueryResult::Result a;
        DnsQueryResult::Result aaaa;
    } cases[] = {
        {"a-only.test", DnsQueryResult::SUCCESS, DnsQueryResult::NO_RECORDS},
        {"v6-only.test.", DnsQueryResult::NO_RECORDS, DnsQueryResult::SUCCESS},
        {"unknown.test", DnsQueryResult::NO_SUCH_DOMAIN, DnsQueryResult::NO_SUCH_DOMAIN},
        {"example.com", DnsQueryResult::QUERY_REFUSED, DnsQueryResult::QUERY_REFUSED},
    };
    for (const auto& c : cases) {
        std::vector<ARecord> a;
        std::vector<AAAARecord> aaaa;
        EXPECT_EQ(print(DnsUtils::executeARecordQuery(c.name, a)), print(c.a)) << c.name;
        EXPECT_EQ(print(DnsUtils::executeAAAARecordQuery(c.name, aaaa)), print(c.aaaa)) << c.name;
        EXPECT_EQ(a.empty(), c.a != DnsQueryResult::SUCCESS) << c.name;
        EXPECT_EQ(aaaa.empty(), c.aaaa != DnsQueryResult::SUCCESS) << c.name;
    }
}

TEST_F(DnsUtilsTest, AddressRecordsCarryOwnerAndTimeToLive) {
    test::DnsSandbox sandbox(server_->address(), server_->port());
    std::vector<ARecord> a;
    // alias.test has no address of its own; the query has to follow it to a-only.test and return
    // that name's two addresses.
    ASSERT_EQ(DnsUtils::executeARecordQuery("alias.test", a), DnsQueryResult::SUCCESS);
    EXPECT_THAT(addressesOf(a), ::testing::UnorderedElementsAre("10.1.2.3", "10.1.2.4"));
    EXPECT_EQ(a[0].getName(), "a-only.test");  // the end of the alias chain
    EXPECT_EQ(a[0].getTtl(), 300);

    std::vector<AAAARecord> aaaa;
    ASSERT_EQ(DnsUtils::executeAAAARecordQuery("v6-only.test", aaaa), DnsQueryResult::SUCCESS);
    ASSERT_THAT(aaaa, SizeIs(1));
    EXPECT_EQ(aaaa[0].getName(), "v6-only.test");
    EXPECT_EQ(aaaa[0].getAddress(), "2001:db8::6");
    EXPECT_EQ(aaaa[0].getTtl(), 120);
}

TEST_F(DnsUtilsTest, AddressQueriesUseTheSearchListTheHostsFileAndLoopbackNames) {
    test::DnsSandbox sandbox(server_->address(), server_->port(), "search test\n");
    // Holds a comment line, a trailing comment, two names on one line and upper case that the
    // query for "filed.example." has to match. 2001:db8:0::9 must come back in its shortest form,
    // 2001:db8::9.
    sandbox.writeHosts("# comment\n10.9.9.9   Filed.Example other  # trailing\n2001:db8:0::9 filed.example\n");
    const struct {
        const char* name;
        std::vector<std::string> a;
        std::vector<std::string> aaaa;
    } cases[] = {
        {"a-only", {"10.1.2.3", "10.1.2.4"}, {}},
        {"filed.example.", {"10.9.9.9"}, {"2001:db8::9"}},
        {"other", {"10.9.9.9"}, {}},
        {"localhost", {"127.0.0.1"}, {"::1"}},
        {"Printer.LocalHost.", {"127.0.0.1"}, {"::1"}},
    };
    for (const auto& c : cases) {
        std::vector<ARecord> a;
        std::vector<AAAARecord> aaaa;
        DnsUtils::executeARecordQuery(c.name, a);
        DnsUtils::executeAAAARecordQuery(c.name, aaaa);
        EXPECT_THAT(addressesOf(a), ::testing::UnorderedElementsAreArray(c.a)) << c.name;
        EXPECT_THAT(addressesOf(aaaa), ::testing::UnorderedElementsAreArray(c.aaaa)) << c.name;
    }
    // "localhost" counts only as whole labels.
    std::vector<ARecord> a;
    EXPECT_NE(DnsUtils::executeARecordQuery("notlocalhost", a), DnsQueryResult::SUCCESS);
    EXPECT_THAT(a, IsEmpty());
}

TEST_F(DnsUtilsTest, ServiceRecordsComeWithoutTrailingDotAndWithoutTheNoServiceTarget) {
    test::DnsSandbox sandbox(server_->address(), server_->port());
    std::vector<ServiceResourceRecord> records;
    ASSERT_EQ(DnsUtils::executeSRVRecordQuery("_svc._tcp.s.test.", records), DnsQueryResult::SUCCESS);
    ASSERT_THAT(records, SizeIs(2));
    const auto& one = records[0].getTarget() == "one.test" ? records[0] : records[1];
    const auto& two = records[0].getTarget() == "one.test" ? records[1] : records[0];
    // The expected record borrows the actual time to live, so this comparison covers the other
    // fields; the time to live is checked on its own below.
    EXPECT_EQ(one, ServiceResourceRecord(1, 5, 80, "one.test", one.getTtl()));
    EXPECT_EQ(two, ServiceResourceRecord(2, 0, 8080, "two.test", two.getTtl()));
    EXPECT_EQ(one.getTtl(), 60);

    records.clear();
    // _none has an entry in zone(), so the name exists and the result is NO_RECORDS; _missing has
    // no entry and gives NO_SUCH_DOMAIN.
    EXPECT_EQ(DnsUtils::executeSRVRecordQuery("_none._tcp.s.test.", records), DnsQueryResult::NO_RECORDS);
    EXPECT_THAT(records, IsEmpty());
    EXPECT_EQ(DnsUtils::executeSRVRecordQuery("_missing._tcp.s.test.", records), DnsQueryResult::NO_SUCH_DOMAIN);
}

TEST_F(DnsUtilsTest, AnswerTooLongForUdpIsAskedAgainOverTcp) {
    test::DnsSandbox sandbox(server_->address(), server_->port());
    std::vector<ServiceResourceRecord> records;
    // Success alone would not prove the retry, since a truncated answer may still hold some
    // records. The complete list of thirty targets below does.
    ASSERT_EQ(DnsUtils::executeSRVRecordQuery("_big._tcp.s.test.", records), DnsQueryResult::SUCCESS);
    std::vector<std::string> targets;
    for (const auto& record : records) {
        targets.push_back(record.getTarget());
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        expected.push_back(bigServiceTarget(i));
    }
    EXPECT_THAT(targets, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(DnsUtilsTest, ChangedSystemNameServersApplyToTheNextQuery) {
    // dnsmasq listens on its own address only, never on 127.0.0.2, so the same port there is closed.
    test::DnsSandbox sandbox("127.0.0.2", server_->port());
    std::vector<ARecord> a;
    EXPECT_EQ(DnsUtils::executeARecordQuery("a-only.test", a), DnsQueryResult::QUERY_REFUSED);
    sandbox.writeResolvConf("nameserver " + server_->address() + "\n");
    EXPECT_EQ(DnsUtils::executeARecordQuery("a-only.test", a), DnsQueryResult::SUCCESS);
}

TEST_F(DnsUtilsTest, HostNameServersReplaceTheSystemsOnes) {
    test::DnsSandbox sandbox("127.0.0.2", server_->port());
    ASSERT_TRUE(setDnsSettings({{"127.0.0.3", server_->address()}, server_->port()}));
    std::vector<ARecord> a;
    EXPECT_EQ(DnsUtils::executeARecordQuery("a-only.test", a), DnsQueryResult::SUCCESS);

    // A name server must be given as an address. A host name is turned down, and the list set
    // before stays in force.
    EXPECT_FALSE(setDnsSettings({{"dns.example"}, 53}));
    EXPECT_THAT(getDnsSettings().nameServers, ElementsAre("127.0.0.3", server_->address()));
}

TEST_F(DnsUtilsTest, QueriesRunOnManyThreadsAtOnce) {
    test::DnsSandbox sandbox(server_->address(), server_->port());
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                std::vector<ARecord> a;
                std::vector<ServiceResourceRecord> srv;
                // A comparison adds 1 or 0, and each round makes two queries: 8 threads x 10
                // rounds x 2 queries give the 160 expected below.
                successes += DnsUtils::executeARecordQuery("a-only.test", a) == DnsQueryResult::SUCCESS;
                successes += DnsUtils::executeSRVRecordQuery("_svc._tcp.s.test.", srv) == DnsQueryResult::SUCCESS;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(successes, 160);
}

TEST(DnsUtilsFailureTest, SilenceIsATimeOutThatEndsInAboutTwoSeconds) {
    test::SilentNameServer silent;
    test::DnsSandbox sandbox(silent.address(), silent.port());
    for (const char* name : {"silent.test", "_svc._tcp.silent.test."}) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ARecord> a;
        std::vector<ServiceResourceRecord> srv;
        const auto result =
            name[0] == '_' ? DnsUtils::executeSRVRecordQuery(name, srv) : DnsUtils::executeARecordQuery(name, a);
        EXPECT_EQ(print(result), print(DnsQueryResult::TIMEOUT)) << name;
        // Far above the 2 s the query allows itself, far below what the resolver's own defaults would take.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << name;
    }
    // The server did receive queries, so the time-outs come from its silence and not from queries
    // that went elsewhere.
    EXPECT_GT(silent.queries(), 0);
}

/// A UDP port on 127.0.0.1 that nothing holds, below the ephemeral range: a query's own socket could otherwise be
/// given that port and read its own query back.
unsigned short closedPort() {
    // This value stands if the file cannot be opened, since extraction from such a stream leaves
    // the variable alone.
    unsigned low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    for (unsigned port = 20000; port < low; ++port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A successful bind shows that no other socket holds the port. The socket is closed again
        // before the port is returned, because the test needs it without a listener.
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) {
            return static_cast<unsigned short>(port);
        }
    }
    // The loop starts at 20000, so 0 can stand for "no free port found"; the caller checks for it.
    return 0;
}

TEST(DnsUtilsFailureTest, ClosedPortIsARefusalNotATimeOut) {
    const unsigned short port = closedPort();
    ASSERT_NE(port, 0);
    test::DnsSandbox sandbox("127.0.0.1", port);
    std::vector<ARecord> a;
    EXPECT_EQ(print(DnsUtils::executeARecordQuery("closed.test", a)), print(DnsQueryResult::QUERY_REFUSED));
}

// A network namespace of our own has loopback only: no route to any name server elsewhere.
TEST(DnsUtilsFailureTest, NoRouteToAnyServerIsNoNetwork) {
    VYN_IN_NETWORK_NAMESPACE();
    // One server of each address family, since IPv4 and IPv6 are routed separately.
    for (const char* server : {"192.0.2.53", "2001:db8::53"}) {
        test::DnsSandbox sandbox(server, 53);
        std::vector<ARecord> a;
        std::vector<ServiceResourceRecord> srv;
        EXPECT_EQ(print(DnsUtils::executeARecordQuery("any.test", a)), print(DnsQueryResult::NO_NETWORK)) << server;
        EXPECT_EQ(print(DnsUtils::executeSRVRecordQuery("_x._tcp.test.", srv)), print(DnsQueryResult::NO_NETWORK))
            << server;
    }
}

TEST(DnsQueryResultTest, PrintsNames) {
    EXPECT_EQ(print(DnsQueryResult::SUCCESS), "SUCCESS");
    EXPECT_EQ(print(DnsQueryResult::TIMEOUT), "TIMEOUT");
    EXPECT_EQ(print(static_cast<DnsQueryResult::Result>(42)), "42");
}

}  // namespace
}  // namespace vyn::dns
