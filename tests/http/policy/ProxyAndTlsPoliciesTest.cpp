#include <sstream>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/SystemProxyUsagePolicy.h"

namespace vyn::http {
namespace {

using Result = common::Policy::PolicyEnforcingResult;

template <class P>
const P& as(const std::shared_ptr<common::Policy>& constant) {
    return dynamic_cast<const P&>(*constant);
}

TEST(SystemProxyUsagePolicy, NeverUseDropsTheProxy) {
    const auto& never = as<SystemProxyUsagePolicy>(SystemProxyUsagePolicy::NEVER_USE_SYSTEM_PROXY_POLICY);
    const auto& whenRequested =
        as<SystemProxyUsagePolicy>(SystemProxyUsagePolicy::USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY);
    EXPECT_EQ(never.getName(), "NEVER_USE_SYSTEM_PROXY");
    EXPECT_EQ(whenRequested.getName(), "USE_SYSTEM_PROXY_WHEN_REQUESTED");
    EXPECT_EQ(never.getNature(), common::Policy::PolicyNature::SYSTEM_PROXY_USAGE);
    EXPECT_TRUE(never.verifyEnforceability());

    auto found = std::make_shared<Proxy>();
    auto kept = found;
    EXPECT_EQ(whenRequested.enforce(kept), Result::SUCCESS);
    EXPECT_EQ(kept, found);
    EXPECT_EQ(never.enforce(kept), Result::SUCCESS);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(never.enforce(kept), Result::SUCCESS);

    SystemProxyUsagePolicy unknown(static_cast<SystemProxyUsagePolicy::PolicyValue::Value>(2));
    EXPECT_EQ(unknown.getName(), "2");
    kept = found;
    EXPECT_EQ(unknown.enforce(kept), Result::ENFORCING_FAILURE);
    EXPECT_EQ(kept, found);
}

TEST(CommonCriteriaUsagePolicy, ModesAndCipherLists) {
    const auto& enabled = as<CommonCriteriaUsagePolicy>(CommonCriteriaUsagePolicy::COMMON_CRITERIA_ENABLED_POLICY);
    const auto& disabled = as<CommonCriteriaUsagePolicy>(CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY);
    EXPECT_TRUE(enabled.isCommonCriteriaEnabled());
    EXPECT_FALSE(disabled.isCommonCriteriaEnabled());
    EXPECT_EQ(enabled.getName(), "ENABLE_COMMON_CRITERIA_POLICY");
    EXPECT_EQ(disabled.getName(), "DISABLE_COMMON_CRITERIA_POLICY");
    EXPECT_EQ(disabled.getCipherSuits(), "ALL");
    EXPECT_EQ(enabled.getCipherSuits().size(), 184u);
    EXPECT_TRUE(enabled.getCipherSuits().starts_with("EECDH+aRSA+AESGCM:EECDH+ECDSA+AESGCM:"));
    std::ostringstream nature;
    nature << enabled.getNature();
    EXPECT_EQ(nature.str(), "8");
}

TEST(CommonCriteriaUsagePolicy, EnforceSetsTheHandleOrFails) {
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    const auto& enabled = as<CommonCriteriaUsagePolicy>(CommonCriteriaUsagePolicy::COMMON_CRITERIA_ENABLED_POLICY);
    const auto& disabled = as<CommonCriteriaUsagePolicy>(CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY);
    EXPECT_EQ(enabled.enforce(handle), Result::SUCCESS);
    EXPECT_EQ(disabled.enforce(handle), Result::SUCCESS);
    EXPECT_EQ(CommonCriteriaUsagePolicy(static_cast<CommonCriteriaUsagePolicy::PolicyValue::Value>(2)).enforce(handle),
              Result::ENFORCING_FAILURE);
    EXPECT_EQ(enabled.enforce(nullptr), Result::ENFORCING_FAILURE);
    curl_easy_cleanup(handle);
}

}  // namespace
}  // namespace vyn::http
