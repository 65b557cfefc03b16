/*
 * Checks how a NAT64 prefix is learnt from a DNS answer and used to build IPv6 addresses from IPv4
 * ones. The answer embeds a well-known IPv4 address (WKA); the parser finds where it sits, the
 * bytes before it are the prefix, and synthesis puts the wanted address in its place. The first
 * test goes through the real DNS code and a local server, while the parser and synthesis tests use
 * fixed answers. The cache tests replace DNS with a mock and move a test clock, so the number of
 * queries shows whether a result came from the cache.
 */
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ip/nat64/Nat64PrefixImpl.h"
#include "ip/nat64/Nat64PrefixParser.h"
#include "platform/dnsutils/DnsUtilsImpl.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/clock/TestClock.h"

namespace vyn::ip {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::SetArgReferee;

// Unwraps the addresses so that a failed matcher prints readable text; an empty address becomes
// "".
std::vector<std::string> texts(const std::vector<Ipv6Address>& addresses) {
    std::vector<std::string> result;
    for (const auto& address : addresses) {
        result.push_back(address.getAddress());
    }
    return result;
}

// The RFC 6052 examples of 192.0.2.33 behind each prefix length. The DNS64 answer for the well-known name holds
// 192.0.0.170 or 192.0.0.171 where 192.0.2.33 is to go.
struct PrefixLength {
    // Kept as text because it becomes part of the DNS name that serves this row.
    const char* length;
    const char* answer;
    // Written out in full, since synthesis returns four digits for each group and addresses
    // compare as text.
    const char* synthesised;
};

constexpr PrefixLength kPrefixLengths[] = {
    {"32", "2001:db8:c000:aa::", "2001:0db8:c000:0221:0000:0000:0000:0000"},
    {"40", "2001:db8:1c0:0:ab::", "2001:0db8:01c0:0002:0021:0000:0000:0000"},
    {"48", "2001:db8:122:c000:0:aa00::", "2001:0db8:0122:c000:0002:2100:0000:0000"},
    {"56", "2001:db8:122:3c0:0:ab::", "2001:0db8:0122:03c0:0000:0221:0000:0000"},
    {"64", "2001:db8:122:344:c0:0:aa00:0", "2001:0db8:0122:0344:00c0:0002:2100:0000"},
    {"96", "2001:db8:122:344::c000:ab", "2001:0db8:0122:0344:0000:0000:c000:0221"},
};

TEST(Nat64PrefixOverDns, SynthesisIsRightForEveryPrefixLength) {
    test::DnsZone zone;
    for (const auto& p : kPrefixLengths) {
        zone.addresses.push_back({std::string("ipv4only-") + p.length + ".test", p.answer, 300});
    }
    test::Dnsmasq server(zone);
    test::DnsSandbox sandbox(server.address(), server.port());
    for (const auto& p : kPrefixLengths) {
        // Passing true gives each row an instance of its own; a shared one could answer from the
        // prefix cached for the row before.
        auto nat64 = Nat64Prefix::buildNat64Prefix(std::make_shared<dns::DnsUtilsImpl>(), true);
        // Set before the first lookup, because a later change does not affect an answer that is
        // already cached. The closing dot marks the name as complete, so no search domain is
        // added.
        nat64->setAlternativeWellKnownIpv4Name(std::string("ipv4only-") + p.length + ".test.");
        EXPECT_TRUE(nat64->isNat64Configured()) << "/" << p.length;
        EXPECT_THAT(texts(nat64->getSynthesisedIpv6Address(Ipv4Address::createIpv4Address("192.0.2.33"))),
                    ElementsAre(p.synthesised))
            << "/" << p.length;
    }

    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    auto nat64 = Nat64Prefix::buildNat64Prefix(std::make_shared<dns::DnsUtilsImpl>(), true);
    // The zone has no such name. A failed query means that NAT64 is not configured and gives an
    // empty list, not an error to the caller.
    nat64->setAlternativeWellKnownIpv4Name("no-nat64.test.");
    EXPECT_FALSE(nat64->isNat64Configured());
    EXPECT_THAT(nat64->getSynthesisedIpv6Address(Ipv4Address::createIpv4Address("192.0.2.33")), IsEmpty());
    EXPECT_TRUE(capture.contains("The DNS utils interface returned an error: NO_SUCH_DOMAIN, cannot continue."))
        << capture.text();
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (auto byte : bytes) {
        // Two digits and the terminating zero.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(Nat64PrefixParser, FindsTheOneValidWellKnownAddress) {
    const struct {
        const char* answer;
        const char* prefix;
        // Lines that must be among those logged; further lines do not fail the row.
        std::vector<const char*> log;
    } cases[] = {
        {"64:ff9b::c000:aa", "0064ff9b0000000000000000", {"WKA found at index: 12"}},
        {"2001:db8:c000:ab::", "20010db8", {"searching for WKA2"}},
        {"2001:db8:1c0:0:aa::", "20010db801", {"WKA found at index: 5"}},
        {"2001:db8:c000:aa::c000:aa",
         "",
         {"found a second instance of the WKA at index: 4, treating as an invalid WKA", "searching for WKA2"}},
        {"2001:db8::c000:aa:0:0",
         "",
         {"found an instance of the WKA at an invalid index: 8, treating as an invalid WKA"}},
        {"2001:db8::1", "", {"searching for WKA2"}},
        {"", "", {"Unexpected input of 0 bytes"}},
    };
    for (const auto& c : cases) {
        test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
        Nat64PrefixParser parser(Ipv6Address::createIpv6Address(c.answer));
        EXPECT_EQ(hex(parser.getPrefix()), c.prefix) << c.answer;
        for (const char* line : c.log) {
            EXPECT_TRUE(capture.contains(line)) << c.answer << " lacks " << line << ":\n" << capture.text();
        }
        // Asking again must not change the result.
        EXPECT_EQ(hex(parser.getPrefix()), c.prefix) << c.answer << ", asked again";
    }
}

// With /96 the four octets fill the last four bytes: c0 00 02 01. With /40 three octets fit before
// byte 8, which stays zero, and the last one moves to byte 9. Without a prefix or without an IPv4
// address the result is an empty address.
TEST(Nat64Synthesis, PlacesTheOctetsAfterThePrefixAroundByteEight) {
    const auto v4 = Ipv4Address::createIpv4Address("192.0.2.1");
    EXPECT_EQ(synthesiseIpv6Address(Ipv6Address::createIpv6Address("64:ff9b::c000:aa"), v4).getAddress(),
              "0064:ff9b:0000:0000:0000:0000:c000:0201");
    EXPECT_EQ(synthesiseIpv6Address(Ipv6Address::createIpv6Address("2001:db8:1c0:0:aa::"), v4).getAddress(),
              "2001:0db8:01c0:0002:0001:0000:0000:0000");
    EXPECT_TRUE(synthesiseIpv6Address(Ipv6Address::createIpv6Address("2001:db8::1"), v4).isEmpty());
    EXPECT_TRUE(synthesiseIpv6Address(Ipv6Address::createIpv6Address("64:ff9b::c000:aa"), Ipv4Address()).isEmpty());
}

class MockDns : public dns::DnsUtilsInterface {
public:
    MOCK_METHOD(dns::DnsQueryResult::Result, executeARecordQuery, (const std::string&, std::vector<dns::ARecord>&),
                (override));
    MOCK_METHOD(dns::DnsQueryResult::Result, executeAAAARecordQuery,
                (const std::string&, std::vector<dns::AAAARecord>&), (override));
    MOCK_METHOD(dns::DnsQueryResult::Result, executeSRVRecordQuery,
                (const std::string&, std::vector<dns::ServiceResourceRecord>&), (override));
};

// Each test gets a new mock, clock and cache, so nothing cached leaks from one test into the next.
class Nat64PrefixCache : public ::testing::Test {
protected:
    // Writes one record into the query's second argument, the output list, and reports success.
    // Tests vary the time to live in seconds and, where it matters, the address.
    auto answer(int ttl, const char* address = "64:ff9b::c000:aa") {
        return DoAll(SetArgReferee<1>(std::vector<dns::AAAARecord>{{"ipv4only.arpa", address, ttl}}),
                     Return(dns::DnsQueryResult::SUCCESS));
    }
    std::vector<std::string> lookup() {
        return texts(nat64_.getSynthesisedIpv6Address(Ipv4Address::createIpv4Address("192.0.2.1")));
    }

    // StrictMock turns a query that no test announced into a failure. It is declared before
    // nat64_, because members are initialised in this order and nat64_ takes it in its
    // initialiser.
    std::shared_ptr<MockDns> dns_ = std::make_shared<::testing::StrictMock<MockDns>>();
    TestClock clock_;
    Nat64PrefixImpl nat64_{dns_};
};

// The limit is strict: with 11 s left the answer is reused, by isNat64Configured as well, and with
// 10 s left it is fetched again. That makes two queries for the four calls.
TEST_F(Nat64PrefixCache, ServesWhileMoreThanTenSecondsAreLeft) {
    EXPECT_CALL(*dns_, executeAAAARecordQuery("ipv4only.arpa.", _)).Times(2).WillRepeatedly(answer(11));
    EXPECT_THAT(lookup(), ElementsAre("0064:ff9b:0000:0000:0000:0000:c000:0201"));
    EXPECT_THAT(lookup(), ElementsAre("0064:ff9b:0000:0000:0000:0000:c000:0201"));  // 11 s left: cached
    EXPECT_TRUE(nat64_.isNat64Configured());
    clock_.advance(std::chrono::seconds(1));  // exactly 10 s left
    EXPECT_THAT(lookup(), ElementsAre("0064:ff9b:0000:0000:0000:0000:c000:0201"));
}

// Ten seconds are not more than ten, so such an answer is never served from the cache, and each of
// the three calls sends a query.
TEST_F(Nat64PrefixCache, ShortTimeToLiveAsksEveryTime) {
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _)).Times(3).WillRepeatedly(answer(10));
    lookup();
    lookup();
    EXPECT_TRUE(nat64_.isNat64Configured());
}

// The result runs parallel to the DNS records: one without a prefix leaves an empty address
// instead of being dropped, so positions still match.
TEST_F(Nat64PrefixCache, AddressWithoutPrefixKeepsItsPlaceEmpty) {
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _))
        .WillOnce(DoAll(
            SetArgReferee<1>(std::vector<dns::AAAARecord>{{"n", "2001:db8::1", 600}, {"n", "2001:db8:c000:ab::", 600}}),
            Return(dns::DnsQueryResult::SUCCESS)));
    EXPECT_THAT(lookup(), ElementsAre("", "2001:0db8:c000:0201:0000:0000:0000:0000"));
}

// Being configured depends on the query succeeding, not on a usable prefix, so callers still have
// to handle an empty list.
TEST_F(Nat64PrefixCache, SuccessWithoutRecordsIsConfiguredButSynthesisesNothing) {
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _)).WillRepeatedly(Return(dns::DnsQueryResult::SUCCESS));
    EXPECT_TRUE(nat64_.isNat64Configured());
    EXPECT_THAT(lookup(), IsEmpty());
}

TEST_F(Nat64PrefixCache, FailedQueryAfterStaleCacheLeavesItEmpty) {
    ::testing::InSequence order;
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _)).WillOnce(answer(20));
    // One timeout for isNat64Configured and one for the lookup after it. The second query proves
    // that the failure was not cached and that the old prefix is not served instead.
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _)).Times(2).WillRepeatedly(Return(dns::DnsQueryResult::TIMEOUT));
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _)).WillOnce(answer(20));
    EXPECT_TRUE(nat64_.isNat64Configured());
    // 20 s minus 15 s leaves 5 s, below the limit, so the next call has to query.
    clock_.advance(std::chrono::seconds(15));
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    EXPECT_FALSE(nat64_.isNat64Configured());
    EXPECT_TRUE(capture.contains("The DNS utils interface returned an error: TIMEOUT, cannot continue."));
    EXPECT_THAT(lookup(), IsEmpty());
    EXPECT_TRUE(nat64_.isNat64Configured());
}

// Setting a name does not drop the cached answer: the old prefix is served until it runs out or
// clearCache is called, and the new name is used from then on.
TEST_F(Nat64PrefixCache, NewNameWaitsForTheNextQuery) {
    ::testing::InSequence order;
    EXPECT_CALL(*dns_, executeAAAARecordQuery("ipv4only.arpa.", _)).WillOnce(answer(600));
    EXPECT_CALL(*dns_, executeAAAARecordQuery("nat64.example.", _)).WillOnce(answer(600, "2001:db8:c000:aa::"));
    lookup();
    nat64_.setAlternativeWellKnownIpv4Name("nat64.example.");
    EXPECT_THAT(lookup(), ElementsAre("0064:ff9b:0000:0000:0000:0000:c000:0201"));
    nat64_.clearCache();
    EXPECT_THAT(lookup(), ElementsAre("2001:0db8:c000:0201:0000:0000:0000:0000"));
}

// No query is announced, so the strict mock would fail the test if one were sent.
TEST_F(Nat64PrefixCache, EmptyIpv4AddressAsksNothing) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    EXPECT_THAT(nat64_.getSynthesisedIpv6Address(Ipv4Address()), IsEmpty());
    EXPECT_TRUE(capture.contains("IPv4 address to lookup is empty, cannot continue."));
}

TEST_F(Nat64PrefixCache, NameCanChangeWhileLookupsRun) {
    // A time to live of 0 defeats the cache, so each lookup reads the name while the other thread
    // is writing it.
    EXPECT_CALL(*dns_, executeAAAARecordQuery(_, _)).WillRepeatedly(answer(0));
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        for (int i = 0; !stop; ++i) {
            nat64_.setAlternativeWellKnownIpv4Name("name" + std::to_string(i % 7) + ".example.");
        }
    });
    for (int i = 0; i < 200; ++i) {
        EXPECT_THAT(lookup(), ElementsAre("0064:ff9b:0000:0000:0000:0000:c000:0201"));
    }
    // Has to come before the join, because the renaming loop ends on nothing else.
    stop = true;
    renamer.join();
}

// Passing false, or no arguments at all, returns the shared instance, and the DNS object handed to
// a later call is not used to build another. Passing true makes a separate one.
TEST(Nat64PrefixBuild, ProcessWideInstanceIsMadeOnce) {
    auto first = std::make_shared<MockDns>();
    auto shared = Nat64Prefix::buildNat64Prefix(first, false);
    EXPECT_EQ(Nat64Prefix::buildNat64Prefix(std::make_shared<MockDns>(), false), shared);
    EXPECT_EQ(Nat64Prefix::buildNat64Prefix(), shared);
    EXPECT_NE(Nat64Prefix::buildNat64Prefix(first, true), shared);
    ::testing::Mock::AllowLeak(first.get());  // the process-wide instance keeps it until exit
}

}  // namespace
}  // namespace vyn::ip
