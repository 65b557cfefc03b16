#include "vyn/common/PolicySet.h"

#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/logger/Log.h"
#include "vyn/common/InputIndependentPolicy.h"

namespace vyn::common {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common.PolicySet");
}  // namespace

PolicySet::VerifyPoliciesResult::VerifyPoliciesResult(const VerifyPoliciesResult& other) {
    ScopedLock lock(other.mutex);
    succeeded = other.succeeded;
    failedPolicies = other.failedPolicies;
}

PolicySet::VerifyPoliciesResult& PolicySet::VerifyPoliciesResult::operator=(const VerifyPoliciesResult& other) {
    if (this != &other) {
        // Both locks, always in the same order, so that two results assigned to each other do not deadlock.
        auto* first = std::less<const Mutex*>()(&mutex, &other.mutex) ? &mutex : &other.mutex;
        auto* second = first == &mutex ? &other.mutex : &mutex;
        ScopedLock firstLock(first);
        ScopedLock secondLock(second);
        succeeded = other.succeeded;
        failedPolicies = other.failedPolicies;
    }
    return *this;
}

PolicySet::PolicySet(const std::shared_ptr<Policy>& first, const std::set<std::shared_ptr<Policy>>& given,
                     const PolicySet& defaults) {
    if (first) {
        store(first);
    }
    for (const auto& policy : given) {
        if (policy) {
            store(policy);
        }
    }
    ScopedLock lock(defaults.mutex_);
    copyFrom(defaults);
}

PolicySet::PolicySet(const std::shared_ptr<Policy>& first, const PolicySet& defaults) {
    {
        ScopedLock lock(defaults.mutex_);
        copyFrom(defaults);
    }
    if (!first) {
        return;
    }
    const auto nature = first->getNature();
    if (auto* named = slot(nature)) {
        if (!*named) {
            *named = first;
        }
    } else if (find(nature) == nullptr) {
        store(first);
    }
}

std::shared_ptr<Policy>* PolicySet::slot(Policy::Nature nature) {
    return nature < kNamedNatures ? &named_[nature] : nullptr;
}

const std::shared_ptr<Policy>* PolicySet::find(Policy::Nature nature) const {
    if (nature < kNamedNatures) {
        return named_[nature] ? &named_[nature] : nullptr;
    }
    for (const auto& [stored, policy] : others_) {
        if (stored == nature) {
            return &policy;
        }
    }
    return nullptr;
}

void PolicySet::store(std::shared_ptr<Policy> policy) {
    const auto nature = policy->getNature();
    if (auto* named = slot(nature)) {
        *named = std::move(policy);
        return;
    }
    auto at = others_.begin();
    while (at != others_.end() && at->first < nature) {
        ++at;
    }
    if (at != others_.end() && at->first == nature) {
        at->second = std::move(policy);
    } else {
        others_.emplace(at, nature, std::move(policy));
    }
}

void PolicySet::copyFrom(const PolicySet& source) {
    for (std::size_t nature = 0; nature < kNamedNatures; ++nature) {
        if (source.named_[nature]) {
            named_[nature] = source.named_[nature];
        }
    }
    for (const auto& [nature, policy] : source.others_) {
        store(policy);
    }
}

template <class Visit>
void PolicySet::forEach(Visit visit) const {
    for (const auto& policy : named_) {
        if (policy) {
            visit(policy);
        }
    }
    for (const auto& [nature, policy] : others_) {
        visit(policy);
    }
}

void PolicySet::addPolicy(std::shared_ptr<Policy> policy) {
    if (!policy) {
        return;
    }
    ScopedLock lock(mutex_);
    store(std::move(policy));
}

void PolicySet::addAll(const std::set<std::shared_ptr<Policy>>& policies) {
    ScopedLock lock(mutex_);
    for (const auto& policy : policies) {
        if (policy) {
            store(policy);
        }
    }
}

void PolicySet::addAllOf(const PolicySet& source) {
    if (&source == this) {
        return;
    }
    ScopedLock sourceLock(source.mutex_);
    ScopedLock lock(mutex_);
    copyFrom(source);
}

bool PolicySet::contains(const std::shared_ptr<Policy>& policy) {
    if (!policy) {
        return false;
    }
    const auto nature = policy->getNature();
    ScopedLock lock(mutex_);
    const auto* found = find(nature);
    if (found == nullptr) {
        VYN_LOG_DEBUG(kLogger) << "The provided policy with nature " << nature << "[" << policy->getName()
                               << "] is NOT already stored";
        return false;
    }
    if ((*found)->equals(*policy)) {
        VYN_LOG_DEBUG(kLogger) << "The provided policy with nature " << nature << " [" << policy->getName()
                               << "] is already stored";
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "A different policy with the same nature [" << nature << "] is already stored";
    return false;
}

std::shared_ptr<Policy> PolicySet::getPolicy(Policy::Nature nature) const {
    ScopedLock lock(mutex_);
    return lookUp(nature);
}

void PolicySet::getPolicies(const Policy::Nature* natures, std::size_t count, std::shared_ptr<Policy>* policies) const {
    ScopedLock lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        policies[i] = lookUp(natures[i]);
    }
}

const std::shared_ptr<Policy>& PolicySet::lookUp(Policy::Nature nature) const {
    const auto* found = find(nature);
    if (found == nullptr) {
        VYN_LOG_DEBUG(kLogger) << "Policy not found with nature " << nature;
        return Policy::UNKNOWN_POLICY;
    }
    VYN_LOG_DEBUG(kLogger) << "Successfully found Policy with nature " << nature << " [" << (*found)->getName() << "]";
    return *found;
}

std::set<std::shared_ptr<Policy>> PolicySet::getAll() {
    ScopedLock lock(mutex_);
    std::set<std::shared_ptr<Policy>> all;
    forEach([&all](const std::shared_ptr<Policy>& policy) { all.insert(policy); });
    return all;
}

void PolicySet::removePolicy(Policy::Nature nature) {
    VYN_LOG_DEBUG(kLogger) << "Removing a policy with nature " << nature;
    ScopedLock lock(mutex_);
    if (auto* named = slot(nature)) {
        named->reset();
        return;
    }
    std::erase_if(others_, [nature](const Entry& entry) { return entry.first == nature; });
}

void PolicySet::removeAll() {
    ScopedLock lock(mutex_);
    for (auto& policy : named_) {
        policy.reset();
    }
    others_.clear();
}

PolicySet::VerifyPoliciesResult PolicySet::verifyInputIndependentPolicies() {
    // The policies are asked without the lock, since a check may take its time or reach back into this set.
    std::vector<std::shared_ptr<Policy>> stored;
    {
        ScopedLock lock(mutex_);
        forEach([&stored](const std::shared_ptr<Policy>& policy) { stored.push_back(policy); });
    }

    VerifyPoliciesResult result;
    result.succeeded = true;
    for (const auto& policy : stored) {
        if (!policy->isInputIndependent()) {
            continue;
        }
        // UNKNOWN_POLICY may be stored: it claims input independence but has no check.
        const auto* checkable = dynamic_cast<const InputIndependentPolicy*>(policy.get());
        if (checkable != nullptr && !checkable->verifyEnforceability()) {
            result.succeeded = false;
            result.failedPolicies.insert(policy);
        }
    }
    VYN_LOG_DEBUG(kLogger) << "Enforceability check " << (result.succeeded ? " succeeded" : " failed");
    return result;
}

std::string PolicySet::toString() const {
    ScopedLock lock(mutex_);
    std::ostringstream text;
    const char* separator = "";
    forEach([&text, &separator](const std::shared_ptr<Policy>& policy) {
        text << separator << policy->getNature() << "[" << policy->getName() << "]";
        separator = ", ";
    });
    return text.str();
}

}  // namespace vyn::common
