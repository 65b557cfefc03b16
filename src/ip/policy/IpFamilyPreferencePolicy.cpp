#include "vyn/ip/IpFamilyPreferencePolicy.h"

#include <optional>

#include <curl/curl.h>

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"
#include "platform/curl/CurlOption.h"

namespace vyn::ip {

namespace {

using Value = IpFamilyPreferencePolicy::PolicyValue;
using common::PolicyConstant;

constexpr auto kValueNames = nameTable<Value::Value>({
    {Value::IPV4_ONLY, "IPV4_ONLY"},
    {Value::IPV6_ONLY, "IPV6_ONLY"},
    {Value::DUAL_STACK, "DUAL_STACK"},
});

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIpv4Only{std::in_place_type<IpFamilyPreferencePolicy>, Value::IPV4_ONLY};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIpv6Only{std::in_place_type<IpFamilyPreferencePolicy>, Value::IPV6_ONLY};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gDualStack{std::in_place_type<IpFamilyPreferencePolicy>, Value::DUAL_STACK};

std::optional<long> ipResolveOption(Value::Value value) {
    switch (value) {
        case Value::IPV4_ONLY:
            return CURL_IPRESOLVE_V4;
        case Value::IPV6_ONLY:
            return CURL_IPRESOLVE_V6;
        case Value::DUAL_STACK:
            return CURL_IPRESOLVE_WHATEVER;
    }
    return std::nullopt;
}

}  // namespace

constinit const std::shared_ptr<common::Policy>& IpFamilyPreferencePolicy::IPV4_ONLY_POLICY = gIpv4Only.policy;
constinit const std::shared_ptr<common::Policy>& IpFamilyPreferencePolicy::IPV6_ONLY_POLICY = gIpv6Only.policy;
constinit const std::shared_ptr<common::Policy>& IpFamilyPreferencePolicy::DUAL_STACK_POLICY = gDualStack.policy;

IpFamilyPreferencePolicy::IpFamilyPreferencePolicy(Value value)
    : ValuePolicy(PolicyNature::IP_FAMILY_PREFERENCE, PolicyFailureClass::SOFT_FAILURE, value) {}

std::string IpFamilyPreferencePolicy::getName() const {
    return kValueNames.text(getValue());
}

common::Policy::EnforcingResult IpFamilyPreferencePolicy::enforce(void* curlHandle) const {
    const auto option = ipResolveOption(getValue());
    if (!option || platform::setCurlOption(static_cast<CURL*>(curlHandle), CURLOPT_IPRESOLVE, *option) != CURLE_OK) {
        return PolicyEnforcingResult::ENFORCING_FAILURE;
    }
    return PolicyEnforcingResult::SUCCESS;
}

}  // namespace vyn::ip
