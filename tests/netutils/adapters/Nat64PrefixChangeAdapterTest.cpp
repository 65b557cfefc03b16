#include "vyn/netutils/Nat64PrefixChangeAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::netutils::adapters {
namespace {

struct MockPrefix : ip::Nat64Prefix {
    MOCK_METHOD(std::vector<ip::Ipv6Address>, getSynthesisedIpv6Address, (const ip::Ipv4Address&), (override));
    MOCK_METHOD(bool, isNat64Configured, (), (override));
    MOCK_METHOD(void, clearCache, (), (override));
    MOCK_METHOD(void, setAlternativeWellKnownIpv4Name, (const std::string&), (override));
};

edge::NetworkSensingEvent eventNamed(const std::string& name, bool changed = true) {
    return edge::NetworkSensingEvent(changed, changed, true, false, edge::NetworkSensingEvent::OnPrem, name);
}

TEST(Nat64PrefixChangeAdapter, OnlyAnInterfaceOrVisibilityChangeForgetsThePrefix) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    auto prefix = std::make_shared<MockPrefix>();
    auto adapter = Nat64PrefixChangeAdapter::buildNat64PrefixChangeAdapter(prefix);
    EXPECT_CALL(*prefix, clearCache()).Times(2);
    for (const char* name : {"IpInterfaceChanged", "VisibilityChanged", "ipinterfacechanged", "VisibilityChangedX",
                             "NetworkLost", "GatherInitialVisibility"}) {
        adapter->onNetworkSensingEvent(eventNamed(name));
    }
    EXPECT_EQ(capture.lines().size(), 2u) << capture.text();
    EXPECT_TRUE(capture.contains("resetting nat64 prefix due to network change"));
}

}  // namespace
}  // namespace vyn::netutils::adapters
