#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::http {

/// The values of CommonCriteriaUsagePolicy.
struct CommonCriteriaUsagePolicyValue {
    enum Value : std::uint32_t {
        DISABLE_COMMON_CRITERIA_POLICY = 0,
        ENABLE_COMMON_CRITERIA_POLICY = 1,
    };
};

/// Switches TLS between the library's ordinary settings and the restricted common-criteria mode: TLS 1.2 at the
/// lowest, with a short list of strong cipher suites.
///
/// Immutable and shared, so safe on any thread; nothing here blocks or calls back.
class VYN_EXPORT CommonCriteriaUsagePolicy : public common::ValuePolicy<CommonCriteriaUsagePolicyValue::Value> {
public:
    using PolicyValue = CommonCriteriaUsagePolicyValue;

    static const std::shared_ptr<common::Policy>& COMMON_CRITERIA_DISABLED_POLICY;
    static const std::shared_ptr<common::Policy>& COMMON_CRITERIA_ENABLED_POLICY;

    /// Of failure class SOFT_FAILURE.
    explicit CommonCriteriaUsagePolicy(Value value);

    std::string getName() const override;
    virtual bool isCommonCriteriaEnabled() const;

    /// Sets the lowest TLS version and the cipher list of a libcurl easy handle, which belongs to the caller's
    /// thread for the call.
    EnforcingResult enforce(void* curlHandle) const;
    /// The cipher list of the mode, for hosts that configure TLS themselves: "ALL" unless the mode is on.
    std::string getCipherSuits() const;
};

}  // namespace vyn::http
