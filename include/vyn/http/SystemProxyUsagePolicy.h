#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::http {

class Proxy;

/// The values of SystemProxyUsagePolicy.
struct SystemProxyUsagePolicyValue {
    enum Value : std::uint32_t {
        USE_SYSTEM_PROXY_WHEN_REQUESTED = 0,
        NEVER_USE_SYSTEM_PROXY = 1,
    };
};

/// Whether the proxy that the operating system configures may be used; applied to the proxy found for a URL.
///
/// Immutable and shared, so safe on any thread; nothing here blocks or calls back.
class VYN_EXPORT SystemProxyUsagePolicy : public common::ValuePolicy<SystemProxyUsagePolicyValue::Value> {
public:
    using PolicyValue = SystemProxyUsagePolicyValue;

    static const std::shared_ptr<common::Policy>& USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY;
    static const std::shared_ptr<common::Policy>& NEVER_USE_SYSTEM_PROXY_POLICY;

    /// Of failure class SOFT_FAILURE.
    explicit SystemProxyUsagePolicy(Value value);

    std::string getName() const override;

    /// Lets the proxy through, or drops the caller's reference so that it goes without one.
    EnforcingResult enforce(std::shared_ptr<Proxy>& proxy) const;
};

}  // namespace vyn::http
