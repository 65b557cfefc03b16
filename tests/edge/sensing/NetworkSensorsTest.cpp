#include "edge/sensing/NetworkSensors.h"

#include <gtest/gtest.h>

#include "support/DiagnosticsCapture.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"

namespace vyn::edge {
namespace {

using Internal = EnterpriseNetworkSensorStrategy;
using Edge = MovraEdgeServiceSensorStrategy;

class NetworkSensorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::DnsZone zone;
        zone.services = {{"_tarvo-zdv._tcp.corp.test", "zdv.corp.test", 8443, 10, 0},
                         {"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 0},
                         {"_movra-edge._tls.example.test", "edge2.example.test", 443, 20, 0}};
        zone.addresses = {{"corp.test", "192.0.2.10"}, {"pex.test", "192.0.2.11"}};
        server_ = new test::Dnsmasq(zone);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static test::Dnsmasq* server_;
    test::DnsSandbox sandbox_{server_->address(), server_->port()};
};

test::Dnsmasq* NetworkSensorsTest::server_ = nullptr;

TEST_F(NetworkSensorsTest, FixedStrategiesAnswerSilentlyWithoutAQuery) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    test::DiagnosticsCapture diagnostics;
    const struct {
        int strategy;
        bool visible;
    } cases[] = {{0, true}, {1, false}, {6, true}, {-1, true}};
    for (const auto& c : cases) {
        EnterpriseNetworkSensor sensor(static_cast<Internal::Strategy>(c.strategy), "corp.test");
        ServiceRecord record;
        EXPECT_EQ(sensor.evaluate(record), c.visible) << c.strategy;
        EXPECT_TRUE(record.recordName.empty());
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_TRUE(diagnostics.records().empty());
}

TEST_F(NetworkSensorsTest, LatchingSensorTurnsIntoTheZdvSensorAfterItsFirstSuccess) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    EnterpriseNetworkSensor sensor(Internal::FindAnyInternalRecordWithLatching, "corp.test");
    ServiceRecord record;
    EXPECT_TRUE(sensor.evaluate(record));
    EXPECT_TRUE(sensor.evaluate(record));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "EnterpriseNetworkSensor strategy FindAnyInternalRecordWithLatching evaluated to true");
    EXPECT_EQ(lines[1].message, "EnterpriseNetworkSensor strategy FindTarvoZdvRecord evaluated to true");
    EXPECT_EQ(record.recordName, "_tarvo-zdv");
    EXPECT_EQ(record.endpoints.size(), 2u);

    EnterpriseNetworkSensor unlatched(Internal::FindAnyInternalRecordWithLatching, "pex.test");
    EXPECT_FALSE(unlatched.evaluate(record));
    EXPECT_FALSE(unlatched.evaluate(record));
    EXPECT_EQ(capture.lines().back().message,
              "EnterpriseNetworkSensor strategy FindAnyInternalRecordWithLatching evaluated to false");
}

TEST_F(NetworkSensorsTest, EdgeSensorPassesTheServersThroughInOrder) {
    MovraEdgeServiceSensor sensor(Edge::FindEdgeServiceRecord, "example.test");
    std::vector<EdgeServiceRecordData> first;
    std::vector<EdgeServiceRecordData> second;
    int status = 0;
    EXPECT_TRUE(sensor.evaluate(std::back_inserter(first), status));
    EXPECT_TRUE(sensor.evaluate(std::back_inserter(second)));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].host, "edge1.example.test");
    EXPECT_EQ(first, second);

    MovraEdgeServiceSensor missing(Edge::FindEdgeServiceRecord, "nowhere.test");
    std::vector<EdgeServiceRecordData> none;
    EXPECT_FALSE(missing.evaluate(std::back_inserter(none), status));
    EXPECT_EQ(status, 5);
    EXPECT_TRUE(none.empty());

    MovraEdgeServiceSensor noDomain(Edge::FindEdgeServiceRecord, "");
    int untouched = 9;
    EXPECT_FALSE(noDomain.evaluate(std::back_inserter(none), untouched));
    EXPECT_EQ(untouched, 9);
    EXPECT_FALSE(MovraEdgeServiceSensor(Edge::AssumeNotVisible, "example.test").evaluate(std::back_inserter(none)));
    EXPECT_TRUE(MovraEdgeServiceSensor(Edge::AssumeVisible, "").evaluate(std::back_inserter(none)));
}

}  // namespace
}  // namespace vyn::edge
