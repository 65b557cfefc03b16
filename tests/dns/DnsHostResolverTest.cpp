/*
 * Checks that a host counts as resolvable through either an A or an AAAA record, and that the
 * second query is made only if the first brought nothing. A local Dnsmasq serves the zone, a
 * DnsSandbox is set up with its address and port, and the order of queries is read from the debug
 * log.
 */
#include "vyn/dns/DnsHostResolver.h"

#include <gtest/gtest.h>

#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"

namespace vyn::dns {
namespace {

class DnsHostResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One server is shared by the whole suite and lives until TearDownTestSuite(). Each name
        // has an address of a single family, so a-only.test can answer just the A query and
        // aaaa-only.test just the AAAA query.
        test::DnsZone zone;
        zone.addresses = {{"a-only.test", "192.0.2.10"}, {"aaaa-only.test", "2001:db8::10"}};
        server_ = new test::Dnsmasq(zone);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static test::Dnsmasq* server_;
};

test::Dnsmasq* DnsHostResolverTest::server_ = nullptr;

TEST_F(DnsHostResolverTest, AsksForAaaaRecordsOnlyWhenNoARecordCame) {
    test::DnsSandbox sandbox(server_->address(), server_->port());
    const struct {
        const char* name;
        bool resolvable;
        std::vector<const char*> lines;  // in order; nothing else about AAAA when absent
    } cases[] = {
        {"a-only.test",
         true,
         {"About to execute A record query for: a-only.test", "A record query succeeded with record size: 1"}},
        {"aaaa-only.test",
         true,
         {"A record query failed with result: NO_RECORDS and record size: 0",
          "AAAA record query succeeded with record size: 1"}},
        {"unknown.test",
         false,
         {"A record query failed with result: NO_SUCH_DOMAIN and record size: 0",
          "AAAA record query failed with result: NO_SUCH_DOMAIN and record size: 0"}},
        {"", false, {"About to execute A record query for: ", "AAAA record query failed with result: "}},
    };
    for (const auto& c : cases) {
        // A fresh capture for each name keeps the lines of an earlier case from satisfying this
        // one.
        test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
        EXPECT_EQ(DnsHostResolver().isResolvable(c.name), c.resolvable) << c.name;
        // For the empty name the expected text ends before the result code, so the test does not
        // fix which code comes back.
        for (const char* line : c.lines) {
            EXPECT_TRUE(capture.contains(line)) << c.name << " lacks \"" << line << "\" in\n" << capture.text();
        }
        for (const auto& line : capture.lines()) {
            if (line.logger == "vyn.dns") {
                EXPECT_EQ(line.function, "vyn::dns::DnsHostResolver::isResolvable");
                EXPECT_EQ(line.level, VYN_LOG_LEVEL_DEBUG);
                // With an A record found, a single mention of AAAA in the resolver's log means
                // that a needless second query was made.
                EXPECT_FALSE(std::string(c.name) == "a-only.test" && line.message.find("AAAA") != std::string::npos)
                    << "asked for AAAA after an A record came: " << line.message;
            }
        }
    }
}

}  // namespace
}  // namespace vyn::dns
