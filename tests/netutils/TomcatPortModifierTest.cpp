#include "vyn/netutils/TomcatPortModifier.h"

#include <gtest/gtest.h>

#include "edge/support/EdgeFakes.h"
#include "support/LogCapture.h"

namespace vyn::netutils {
namespace {

using edge::ServiceRecord;
using edge::TcpEndpoint;
using ::testing::Return;

std::vector<ServiceRecord> discovered(unsigned short firstPort, unsigned short secondPort) {
    return {ServiceRecord{"_pexlogin", {TcpEndpoint("pex.corp.test", 7000)}},
            ServiceRecord{"x_tarvo-zdv", {TcpEndpoint("other.corp.test", 9000)}},
            ServiceRecord{"_tarvo-zdv",
                          {TcpEndpoint("zdv1.corp.test", firstPort), TcpEndpoint("zdv2.corp.test", secondPort)}}};
}

TEST(TomcatPortModifier, RewritesOnlyTheDefaultPortToTheDiscoveredOne) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    auto controller = std::make_shared<edge::test::MockEdgeDetectionController>();
    EXPECT_CALL(*controller, getInternalServiceRecords(false)).WillRepeatedly(Return(discovered(0, 9443)));
    TomcatPortModifier modifier(controller);
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://zdv.corp.test:8443/tarvo/api?user=a#top", "https://zdv.corp.test:9443/tarvo/api?user=a#top"},
        {"https://zdv.corp.test:8443?q=1", "https://zdv.corp.test:9443?q=1"},
        {"https://[2001:db8::5]:8443/x", "https://[2001:db8::5]:9443/x"},
        {"https://zdv.corp.test:443/x", "https://zdv.corp.test:443/x"},
        {"https:///path", "https:///path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modifier.changeDefaultTomcatPort(c.url), c.expected) << c.url;
    }
    EXPECT_TRUE(capture.contains("modified url to use port: 9443"));
}

TEST(TomcatPortModifier, WithoutADiscoveredPortOrControllerTheUrlStays) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    auto controller = std::make_shared<edge::test::MockEdgeDetectionController>();
    EXPECT_CALL(*controller, getInternalServiceRecords(false)).WillOnce(Return(discovered(8443, 0)));
    EXPECT_EQ(TomcatPortModifier(controller).changeDefaultTomcatPort("https://h.test:8443/a"), "https://h.test:8443/a");

    EXPECT_EQ(TomcatPortModifier().changeDefaultTomcatPort("https://h.test:8443/a"), "https://h.test:8443/a");
    EXPECT_TRUE(capture.contains("failed to get edge detection controller"));
}

}  // namespace
}  // namespace vyn::netutils
