#include <sstream>
#include <utility>

#include <curl/curl.h>

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"
#include "platform/curl/CurlOption.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/SystemProxyUsagePolicy.h"

namespace vyn::http {
namespace {

using common::PolicyConstant;
using ProxyValue = SystemProxyUsagePolicy::PolicyValue;
using CriteriaValue = CommonCriteriaUsagePolicy::PolicyValue;

constexpr auto kProxyNames = nameTable<ProxyValue::Value>({
    {ProxyValue::USE_SYSTEM_PROXY_WHEN_REQUESTED, "USE_SYSTEM_PROXY_WHEN_REQUESTED"},
    {ProxyValue::NEVER_USE_SYSTEM_PROXY, "NEVER_USE_SYSTEM_PROXY"},
});

constexpr auto kCriteriaNames = nameTable<CriteriaValue::Value>({
    {CriteriaValue::DISABLE_COMMON_CRITERIA_POLICY, "DISABLE_COMMON_CRITERIA_POLICY"},
    {CriteriaValue::ENABLE_COMMON_CRITERIA_POLICY, "ENABLE_COMMON_CRITERIA_POLICY"},
});

constexpr const char* kCommonCriteriaCiphers =
    "EECDH+aRSA+AESGCM:EECDH+ECDSA+AESGCM:EECDH+ECDSA+SHA256:EECDH+aRSA+SHA256:EECDH+ECDSA+SHA384:EECDH+aRSA+SHA384:"
    "!aNULL:!eNULL:!MEDIUM:!ADH:!LOW:!3DES:!MD5:!EXP:!PSK:!SRP:!DSS:!RC4:!SEED";
// Deployed in this exact form, "!DH!DSS" included; OpenSSL reads it as it stands.
constexpr const char* kDefaultCiphers =
    "EECDH+aRSA+AESGCM:HIGH:MEDIUM:!DH!DSS:!MD5:!DSS:!aNULL:!eNULL:!ADH:!LOW:!3DES:!EXP:!PSK:!SRP:!DSS:!RC4:!SEED";

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gUseSystemProxy{std::in_place_type<SystemProxyUsagePolicy>,
                                                           ProxyValue::USE_SYSTEM_PROXY_WHEN_REQUESTED};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gNeverSystemProxy{std::in_place_type<SystemProxyUsagePolicy>,
                                                             ProxyValue::NEVER_USE_SYSTEM_PROXY};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gCriteriaDisabled{std::in_place_type<CommonCriteriaUsagePolicy>,
                                                             CriteriaValue::DISABLE_COMMON_CRITERIA_POLICY};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gCriteriaEnabled{std::in_place_type<CommonCriteriaUsagePolicy>,
                                                            CriteriaValue::ENABLE_COMMON_CRITERIA_POLICY};

template <class Table, class Value>
std::string nameOf(const Table& table, Value value) {
    std::ostringstream name;
    table.print(name, value);
    return name.str();
}

}  // namespace

constinit const std::shared_ptr<common::Policy>& SystemProxyUsagePolicy::USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY =
    gUseSystemProxy.policy;
constinit const std::shared_ptr<common::Policy>& SystemProxyUsagePolicy::NEVER_USE_SYSTEM_PROXY_POLICY =
    gNeverSystemProxy.policy;
constinit const std::shared_ptr<common::Policy>& CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY =
    gCriteriaDisabled.policy;
constinit const std::shared_ptr<common::Policy>& CommonCriteriaUsagePolicy::COMMON_CRITERIA_ENABLED_POLICY =
    gCriteriaEnabled.policy;

SystemProxyUsagePolicy::SystemProxyUsagePolicy(Value value)
    : ValuePolicy(PolicyNature::SYSTEM_PROXY_USAGE, PolicyFailureClass::SOFT_FAILURE, value) {}

std::string SystemProxyUsagePolicy::getName() const {
    return nameOf(kProxyNames, getValue());
}

common::Policy::EnforcingResult SystemProxyUsagePolicy::enforce(std::shared_ptr<Proxy>& proxy) const {
    switch (getValue()) {
        case PolicyValue::USE_SYSTEM_PROXY_WHEN_REQUESTED:
            return PolicyEnforcingResult::SUCCESS;
        case PolicyValue::NEVER_USE_SYSTEM_PROXY:
            proxy.reset();
            return PolicyEnforcingResult::SUCCESS;
    }
    return PolicyEnforcingResult::ENFORCING_FAILURE;
}

CommonCriteriaUsagePolicy::CommonCriteriaUsagePolicy(Value value)
    : ValuePolicy(PolicyNature::COMMON_CRITERIA_USAGE, PolicyFailureClass::SOFT_FAILURE, value) {}

std::string CommonCriteriaUsagePolicy::getName() const {
    return nameOf(kCriteriaNames, getValue());
}

bool CommonCriteriaUsagePolicy::isCommonCriteriaEnabled() const {
    return getValue() == PolicyValue::ENABLE_COMMON_CRITERIA_POLICY;
}

common::Policy::EnforcingResult CommonCriteriaUsagePolicy::enforce(void* curlHandle) const {
    long version = 0;
    const char* ciphers = nullptr;
    switch (getValue()) {
        case PolicyValue::ENABLE_COMMON_CRITERIA_POLICY:
            version = CURL_SSLVERSION_TLSv1_2;
            ciphers = kCommonCriteriaCiphers;
            break;
        case PolicyValue::DISABLE_COMMON_CRITERIA_POLICY:
            version = CURL_SSLVERSION_DEFAULT;
            ciphers = kDefaultCiphers;
            break;
        default:
            return PolicyEnforcingResult::ENFORCING_FAILURE;
    }
    if (platform::setCurlOption(curlHandle, CURLOPT_SSLVERSION, version) != CURLE_OK ||
        platform::setCurlOption(curlHandle, CURLOPT_SSL_CIPHER_LIST, ciphers) != CURLE_OK) {
        return PolicyEnforcingResult::ENFORCING_FAILURE;
    }
    return PolicyEnforcingResult::SUCCESS;
}

std::string CommonCriteriaUsagePolicy::getCipherSuits() const {
    return isCommonCriteriaEnabled() ? kCommonCriteriaCiphers : "ALL";
}

}  // namespace vyn::http
