#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::ip {

struct IpFamilyPreferencePolicyValue {
    enum Value : std::uint32_t {
        IPV4_ONLY = 0,
        IPV6_ONLY = 1,
        DUAL_STACK = 2,
    };
};

/// Chooses the IP family of a transfer. Immutable, as every policy.
class VYN_EXPORT IpFamilyPreferencePolicy : public common::ValuePolicy<IpFamilyPreferencePolicyValue::Value> {
public:
    using PolicyValue = IpFamilyPreferencePolicyValue;

    static const std::shared_ptr<common::Policy>& IPV4_ONLY_POLICY;
    static const std::shared_ptr<common::Policy>& IPV6_ONLY_POLICY;
    static const std::shared_ptr<common::Policy>& DUAL_STACK_POLICY;

    /// Of failure class SOFT_FAILURE. Hosts use the constants; this is for values of their own.
    explicit IpFamilyPreferencePolicy(Value value);

    std::string getName() const override;

    /// Sets the address resolution of a libcurl easy handle (a CURL*) that the calling thread owns for the call.
    /// DUAL_STACK leaves the choice to the resolver. A value it does not know leaves the handle untouched.
    EnforcingResult enforce(void* curlHandle) const;
};

}  // namespace vyn::ip
