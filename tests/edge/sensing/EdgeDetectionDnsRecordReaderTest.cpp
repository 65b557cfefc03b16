#include "edge/sensing/EdgeDetectionDnsRecordReader.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/DiagnosticsCapture.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/SilentNameServer.h"

namespace vyn::edge {
namespace {

test::DnsZone corporateZone() {
    test::DnsZone zone;
    // Priorities fix the sorted order; equal weights would make it random.
    zone.services = {{"_tarvo-zdv._tcp.corp.test", "zdv2.corp.test", 8443, 20, 0},
                     {"_tarvo-zdv._tcp.corp.test", "zdv1.corp.test", 8443, 10, 0},
                     {"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 5}};
    zone.addresses = {
        {"corp.test", "192.0.2.10"}, {"example.test", "192.0.2.20"}, {"_movra-edge._tls.noedge.test", "192.0.2.30"}};
    return zone;
}

class EdgeDetectionDnsRecordReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new test::Dnsmasq(corporateZone()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static test::Dnsmasq* server_;
    test::DnsSandbox sandbox_{server_->address(), server_->port()};
    test::DiagnosticsCapture diagnostics_;
    EdgeDetectionDnsRecordReader reader_;
};

test::Dnsmasq* EdgeDetectionDnsRecordReaderTest::server_ = nullptr;

TEST_F(EdgeDetectionDnsRecordReaderTest, InternalRecordListsServersInOrderAndAppends) {
    reader_.setInternalDomainName("corp.test");
    ServiceRecord record;
    ASSERT_TRUE(reader_.queryTarvoZdvSrvRecord(record));
    EXPECT_EQ(record.recordName, "_tarvo-zdv");
    ASSERT_EQ(record.endpoints.size(), 2u);
    EXPECT_EQ(record.endpoints[0].host, "zdv1.corp.test");
    EXPECT_EQ(record.endpoints[1].host, "zdv2.corp.test");
    EXPECT_EQ(record.endpoints[0].port, 8443);

    auto records = diagnostics_.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, 0);
    EXPECT_EQ(records[0].section, 10);
    EXPECT_EQ(records[0].label, "_tarvo-zdv._tcp.corp.test.");
    EXPECT_EQ(records[0].value, "zdv1.corp.test;zdv2.corp.test;");
    EXPECT_EQ(records[0].number, 1u);

    // A domain that is already fully qualified is asked as it is, and a second query appends.
    reader_.setInternalDomainName("corp.test.");
    ASSERT_TRUE(reader_.queryTarvoZdvSrvRecord(record));
    EXPECT_EQ(record.endpoints.size(), 4u);
    EXPECT_EQ(diagnostics_.records().back().label, "_tarvo-zdv._tcp.corp.test.");
}

TEST_F(EdgeDetectionDnsRecordReaderTest, MissingInternalRecordLeavesNoTrace) {
    reader_.setInternalDomainName("corp.test");
    ServiceRecord record;
    EXPECT_FALSE(reader_.queryPexloginSrvRecord(record));
    EXPECT_TRUE(record.recordName.empty());
    EXPECT_TRUE(record.endpoints.empty());
    EXPECT_TRUE(diagnostics_.records().empty());

    reader_.setInternalDomainName("");
    EXPECT_FALSE(reader_.queryTarvoZdvSrvRecord(record));
}

TEST_F(EdgeDetectionDnsRecordReaderTest, EdgeRecordBecomesEdgeServiceRecordData) {
    reader_.setExternalDomainName("example.test");
    std::vector<EdgeServiceRecordData> records;
    int status = -1;
    ASSERT_TRUE(reader_.queryMovraEdgeSrvRecord(records, status));
    EXPECT_EQ(status, -1) << "a success leaves the caller's status";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].host, "edge1.example.test");
    EXPECT_EQ(records[0].server, "edge1.example.test");
    EXPECT_EQ(records[0].port, 443u);
    EXPECT_EQ(records[0].priority, 10u);
    EXPECT_EQ(records[0].weight, 5u);
    EXPECT_TRUE(reader_.queryMovraEdgeSrvRecord());
    EXPECT_EQ(diagnostics_.records().size(), 2u);
}

TEST_F(EdgeDetectionDnsRecordReaderTest, EdgeFailuresGiveTheirStatusAndRecord) {
    const struct {
        const char* domain;
        int status;
        int type;
        const char* value;
    } cases[] = {
        {"noedge.test", 1, 1, "No Records"},
        {"nowhere.test", 5, 2, "Domain does not exist"},
        {"elsewhere.invalid", 3, -1, nullptr},  // refused: the status only
    };
    for (const auto& c : cases) {
        test::DiagnosticsCapture diagnostics;
        reader_.setExternalDomainName(c.domain);
        std::vector<EdgeServiceRecordData> records;
        int status = 0;
        EXPECT_FALSE(reader_.queryMovraEdgeSrvRecord(records, status)) << c.domain;
        EXPECT_EQ(status, c.status) << c.domain;
        EXPECT_TRUE(records.empty());
        auto written = diagnostics.records();
        if (!c.value) {
            EXPECT_TRUE(written.empty()) << c.domain;
            continue;
        }
        ASSERT_EQ(written.size(), 1u) << c.domain;
        EXPECT_EQ(written[0].type, c.type);
        EXPECT_EQ(written[0].value, c.value);
        EXPECT_EQ(written[0].number, 0u);
    }

    reader_.setExternalDomainName("");
    int untouched = 42;
    std::vector<EdgeServiceRecordData> records;
    EXPECT_FALSE(reader_.queryMovraEdgeSrvRecord(records, untouched));
    EXPECT_EQ(untouched, 42);
}

TEST(EdgeDetectionDnsRecordReaderSilence, ASilentServerIsATimeOut) {
    test::SilentNameServer silent;
    test::DnsSandbox sandbox(silent.address(), silent.port());
    test::DiagnosticsCapture diagnostics;
    EdgeDetectionDnsRecordReader reader;
    reader.setExternalDomainName("example.test");
    std::vector<EdgeServiceRecordData> records;
    int status = 0;
    EXPECT_FALSE(reader.queryMovraEdgeSrvRecord(records, status));
    EXPECT_EQ(status, 4);
    ASSERT_EQ(diagnostics.records().size(), 1u);
    EXPECT_EQ(diagnostics.records()[0].value, "Time Out");
}

TEST(TcpEndpoint, PrintsOnlyValidEndpoints) {
    const struct {
        TcpEndpoint endpoint;
        bool printed;
    } cases[] = {{{"zdv1.corp.test", 8443}, true}, {{"zdv1.corp.test", 0}, false}, {{"user@host", 80}, false}};
    for (const auto& c : cases) {
        std::ostringstream text;
        text << c.endpoint;
        EXPECT_EQ(!text.str().empty(), c.printed) << c.endpoint.host << ":" << c.endpoint.port;
    }
}

}  // namespace
}  // namespace vyn::edge
