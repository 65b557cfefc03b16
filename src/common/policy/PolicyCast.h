#pragma once

#include <memory>
#include <typeinfo>

#include "vyn/common/Policy.h"

namespace vyn::common {

/// `policy` as the library's class `T`, or null. A policy of exactly that class, the usual case, is told by its type;
/// only a host's own subclass takes the search through the class tree, which costs more than most uses of the policy.
template <class T>
const T* policyAs(const Policy* policy) {
    if (policy == nullptr) {
        return nullptr;
    }
    return typeid(*policy) == typeid(T) ? static_cast<const T*>(policy) : dynamic_cast<const T*>(policy);
}

/// The same, sharing the ownership of `policy`; empty when it is not a `T`.
template <class T>
std::shared_ptr<T> policyAs(const std::shared_ptr<Policy>& policy) {
    if (!policy) {
        return nullptr;
    }
    const Policy& held = *policy;
    return typeid(held) == typeid(T) ? std::static_pointer_cast<T>(policy) : std::dynamic_pointer_cast<T>(policy);
}

}  // namespace vyn::common
