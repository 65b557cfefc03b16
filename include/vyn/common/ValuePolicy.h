#pragma once

#include <string>

#include "vyn/common/InputIndependentPolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::common {

/// Base of the policies that are nothing but one value of their own enumeration: two of them are equal when the base
/// rule holds and the values are equal, and they can always be applied unless a subclass says otherwise.
///
///     struct ExamplePolicyValue { enum Value : std::uint32_t { ALWAYS = 0, NEVER = 1 }; };
///     class ExamplePolicy : public ValuePolicy<ExamplePolicyValue::Value> {
///     public:
///         using PolicyValue = ExamplePolicyValue;
///         ...
template <class ValueType>
class VYN_EXPORT ValuePolicy : public InputIndependentPolicy {
public:
    using Value = ValueType;

    Value getValue() const { return value_; }

    bool equals(const Policy& other) const override {
        const auto* same = dynamic_cast<const ValuePolicy*>(&other);
        return same != nullptr && Policy::equals(other) && same->value_ == value_;
    }

    bool verifyEnforceability() const override { return true; }

protected:
    ValuePolicy(Nature nature, FailureClass failureClass, Value value)
        : InputIndependentPolicy(nature, failureClass), value_(value) {}

private:
    const Value value_;
};

}  // namespace vyn::common
