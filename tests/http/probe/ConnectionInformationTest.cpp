#include "vyn/http/ConnectionInformation.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/Loopback.h"
#include "support/WaitUntil.h"

namespace vyn::ip {
namespace {

using Family = IpFamilyPreferencePolicy::PolicyValue;

std::shared_ptr<ConnectionInformation> probe() {
    return ConnectionInformation::buildConnectionInformationWithStaticPolicy(
        IpFamilyPreferencePolicy::DUAL_STACK_POLICY);
}

/// A port on 127.0.0.1 on which nothing listens: taken free and left unbound.
int closedPort() {
    return test::freeLoopbackPort();
}

/// Sets a variable for the scope and puts the previous value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(ConnectionInformation, RefusesBadParametersBeforeTrying) {
    const struct {
        const char* host;
        unsigned long port;
        unsigned long timeout;
    } cases[] = {
        {"127.0.0.1", 0, 2},         {"127.0.0.1", 65536, 2}, {"127.0.0.1", 80, 2147483648UL},
        {"http://127.0.0.1", 80, 2}, {"127.0.0.1:80", 80, 2}, {"", 80, 2},
    };
    for (const auto& c : cases) {
        const auto result =
            probe()->getConnectionInformationForHost(c.host, c.port, c.timeout, true, Family::DUAL_STACK);
        EXPECT_EQ(result.result, ConnectionInformationResult::ErrorInvalidParameter)
            << c.host << " " << c.port << " " << c.timeout;
    }
}

TEST(ConnectionInformation, ConnectsAndReportsBothEnds) {
    test::LoopbackAcceptor listener([](int, std::size_t) {});
    const auto result =
        probe()->getConnectionInformationForHost("127.0.0.1", listener.port(), 2147483647UL, false, Family::IPV4_ONLY);
    ASSERT_EQ(result.result, ConnectionInformationResult::Success);
    std::ostringstream text;
    text << result;
    EXPECT_EQ(result.localAddress, IpAddress::createIpAddress("127.0.0.1"));
    EXPECT_EQ(result.destinationAddress, IpAddress::createIpAddress("127.0.0.1"));
    EXPECT_EQ(text.str().rfind("Result Success, localAddress ", 0), 0u) << text.str();
    EXPECT_TRUE(test::waitUntil([&] { return listener.connectionCount() == 1; }));
}

TEST(ConnectionInformation, ClosedPortsAndBracketedLiteralsCannotConnect) {
    // "::1" must become "[::1]", or libcurl refuses the URL, which would be an internal error.
    for (const char* host : {"127.0.0.1", "::1"}) {
        const auto result = probe()->getConnectionInformationForHost(host, closedPort(), 2, true, Family::DUAL_STACK);
        EXPECT_EQ(result.result, ConnectionInformationResult::ErrorCouldNotConnect) << host;
        std::ostringstream text;
        text << result;
        EXPECT_EQ(text.str(), "Result ErrorCouldNotConnect, localAddress (empty), destinationAddress (empty)");
    }
}

TEST(ConnectionInformation, NeverGoesThroughAProxy) {
    // A proxy that accepts everything would make a dead host look reachable.
    test::LoopbackAcceptor proxy([](int, std::size_t) {});
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port());
    ScopedEnv http("http_proxy", url);
    ScopedEnv all("ALL_PROXY", url);
    for (bool thruProxy : {true, false}) {
        const auto result =
            probe()->getConnectionInformationForHost("127.0.0.1", closedPort(), 2, thruProxy, Family::DUAL_STACK);
        EXPECT_EQ(result.result, ConnectionInformationResult::ErrorCouldNotConnect) << thruProxy;
    }
    EXPECT_EQ(proxy.connectionCount(), 0u);
}

TEST(ConnectionInformation, PrintsUnnamedResultsAsNumbers) {
    std::ostringstream text;
    text << static_cast<ConnectionInformationResult::Result>(7) << " " << ConnectionInformationResult::ErrorInternal;
    EXPECT_EQ(text.str(), "7 ErrorInternal");
}

}  // namespace
}  // namespace vyn::ip
