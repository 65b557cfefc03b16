#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "vyn/common/ValuePolicy.h"

namespace vyn::common::test {

struct TestPolicyValue {
    enum Value : std::uint32_t { FIRST = 0, SECOND = 1 };
};

/// A value policy of any nature and class, whose enforceability the test decides.
class TestPolicy : public ValuePolicy<TestPolicyValue::Value> {
public:
    TestPolicy(
        Nature nature, FailureClass failureClass, Value value = TestPolicyValue::FIRST,
        std::function<bool()> enforceable = [] { return true; })
        : ValuePolicy(nature, failureClass, value), enforceable_(std::move(enforceable)) {}

    std::string getName() const override { return getValue() == TestPolicyValue::FIRST ? "FIRST" : "SECOND"; }
    bool verifyEnforceability() const override { return enforceable_(); }

private:
    std::function<bool()> enforceable_;
};

/// A policy that is neither input-independent nor a value policy.
class PlainPolicy : public Policy {
public:
    explicit PlainPolicy(Nature nature, bool inputIndependent = false) : Policy(nature, inputIndependent) {}
};

}  // namespace vyn::common::test
