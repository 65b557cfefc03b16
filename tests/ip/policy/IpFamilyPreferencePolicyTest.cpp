#include "vyn/ip/IpFamilyPreferencePolicy.h"

#include <string>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/util/CHandle.h"

namespace vyn::ip {
namespace {

using Result = common::Policy::PolicyEnforcingResult;
using Class = common::Policy::PolicyFailureClass;
using CurlPtr = CHandle<CURL, curl_easy_cleanup>;

/// A loopback socket that accepts connections into its backlog; enough for a connect-only transfer.
class LoopbackListener {
public:
    explicit LoopbackListener(int family) : fd_(socket(family, SOCK_STREAM, 0)) {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        } else {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        }
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                        : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool listening() const { return port_ != 0; }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

bool connects(CURL* handle, const std::string& host, int port) {
    const auto url = "http://" + host + ":" + std::to_string(port) + "/";
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 20L);
    return curl_easy_perform(handle) == CURLE_OK;
}

const IpFamilyPreferencePolicy& policy(const std::shared_ptr<common::Policy>& constant) {
    return dynamic_cast<const IpFamilyPreferencePolicy&>(*constant);
}

TEST(IpFamilyPreferencePolicyTest, ConstantsAreSoftAndNamedAfterTheirValues) {
    struct Case {
        const std::shared_ptr<common::Policy>& constant;
        IpFamilyPreferencePolicy::Value value;
        const char* name;
    };
    const Case cases[] = {
        {IpFamilyPreferencePolicy::IPV4_ONLY_POLICY, IpFamilyPreferencePolicy::PolicyValue::IPV4_ONLY, "IPV4_ONLY"},
        {IpFamilyPreferencePolicy::IPV6_ONLY_POLICY, IpFamilyPreferencePolicy::PolicyValue::IPV6_ONLY, "IPV6_ONLY"},
        {IpFamilyPreferencePolicy::DUAL_STACK_POLICY, IpFamilyPreferencePolicy::PolicyValue::DUAL_STACK, "DUAL_STACK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant->getNature(), common::Policy::PolicyNature::IP_FAMILY_PREFERENCE);
        EXPECT_EQ(c.constant->getFailureClass(), Class::SOFT_FAILURE);
        EXPECT_EQ(policy(c.constant).getValue(), c.value);
        EXPECT_EQ(c.constant->getName(), c.name);
        EXPECT_TRUE(policy(c.constant).verifyEnforceability());
    }
    EXPECT_EQ(IpFamilyPreferencePolicy(static_cast<IpFamilyPreferencePolicy::Value>(3)).getName(), "3");
}

TEST(IpFamilyPreferencePolicyTest, RestrictsTheFamilyATransferMayUse) {
    const LoopbackListener v4(AF_INET);
    const LoopbackListener v6(AF_INET6);
    ASSERT_TRUE(v4.listening());
    if (!v6.listening()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    }
    struct Case {
        const std::shared_ptr<common::Policy>& constant;
        bool reachesV4;
        bool reachesV6;
    };
    const Case cases[] = {
        {IpFamilyPreferencePolicy::IPV4_ONLY_POLICY, true, false},
        {IpFamilyPreferencePolicy::IPV6_ONLY_POLICY, false, true},
        {IpFamilyPreferencePolicy::DUAL_STACK_POLICY, true, true},
    };
    for (const auto& c : cases) {
        for (const auto& [host, port, expected] :
             {std::tuple{"127.0.0.1", v4.port(), c.reachesV4}, std::tuple{"[::1]", v6.port(), c.reachesV6}}) {
            CurlPtr handle(curl_easy_init());
            ASSERT_TRUE(handle);
            // Start from the family that gives the other outcome, so that the policy has to change it.
            const bool toV6 = host[0] == '[';
            curl_easy_setopt(handle.get(), CURLOPT_IPRESOLVE, expected == toV6 ? CURL_IPRESOLVE_V4 : CURL_IPRESOLVE_V6);
            EXPECT_EQ(policy(c.constant).enforce(handle.get()), Result::SUCCESS);
            EXPECT_EQ(connects(handle.get(), host, port), expected) << c.constant->getName() << " to " << host;
        }
    }
}

TEST(IpFamilyPreferencePolicyTest, FailsWithoutTouchingTheHandle) {
    const LoopbackListener v4(AF_INET);
    ASSERT_TRUE(v4.listening());
    CurlPtr handle(curl_easy_init());
    ASSERT_TRUE(handle);
    ASSERT_EQ(policy(IpFamilyPreferencePolicy::IPV6_ONLY_POLICY).enforce(handle.get()), Result::SUCCESS);

    const IpFamilyPreferencePolicy unknownValue(static_cast<IpFamilyPreferencePolicy::Value>(3));
    EXPECT_EQ(unknownValue.enforce(handle.get()), Result::ENFORCING_FAILURE);
    EXPECT_FALSE(connects(handle.get(), "127.0.0.1", v4.port())) << "the handle lost its IPv6-only setting";

    // libcurl refuses options on a missing handle.
    EXPECT_EQ(policy(IpFamilyPreferencePolicy::DUAL_STACK_POLICY).enforce(nullptr), Result::ENFORCING_FAILURE);
}

}  // namespace
}  // namespace vyn::ip
