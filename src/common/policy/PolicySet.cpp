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
constexpr std::size_t kUsualNatures = 4;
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

// A plain walk: with a handful of entries it ends sooner than a bisection would.
PolicySet::Entries::iterator PolicySet::place(Policy::Nature nature) {
    auto at = policies_.begin();
    while (at != policies_.end() && at->first < nature) {
        ++at;
    }
    return at;
}

PolicySet::Entries::const_iterator PolicySet::find(Policy::Nature nature) const {
    for (auto at = policies_.begin(); at != policies_.end() && at->first <= nature; ++at) {
        if (at->first == nature) {
            return at;
        }
    }
    return policies_.end();
}

void PolicySet::store(std::shared_ptr<Policy> policy) {
    const auto nature = policy->getNature();
    const auto at = place(nature);
    if (at != policies_.end() && at->first == nature) {
        at->second = std::move(policy);
    } else if (policies_.empty()) {
        // An object's own policies and the defaults make a few natures: one block holds them all.
        policies_.reserve(kUsualNatures);
        policies_.emplace_back(nature, std::move(policy));
    } else {
        policies_.emplace(at, nature, std::move(policy));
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
    if (policies_.empty()) {
        policies_ = source.policies_;
        return;
    }
    policies_.reserve(policies_.size() + source.policies_.size());
    for (const auto& [nature, policy] : source.policies_) {
        store(policy);
    }
}

bool PolicySet::contains(const std::shared_ptr<Policy>& policy) {
    if (!policy) {
        return false;
    }
    const auto nature = policy->getNature();
    ScopedLock lock(mutex_);
    const auto found = find(nature);
    if (found == policies_.end()) {
        VYN_LOG_DEBUG(kLogger) << "The provided policy with nature " << nature << "[" << policy->getName()
                               << "] is NOT already stored";
        return false;
    }
    if (found->second->equals(*policy)) {
        VYN_LOG_DEBUG(kLogger) << "The provided policy with nature " << nature << " [" << policy->getName()
                               << "] is already stored";
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "A different policy with the same nature [" << nature << "] is already stored";
    return false;
}

std::shared_ptr<Policy> PolicySet::getPolicy(Policy::Nature nature) const {
    ScopedLock lock(mutex_);
    const auto found = find(nature);
    if (found == policies_.end()) {
        VYN_LOG_DEBUG(kLogger) << "Policy not found with nature " << nature;
        return Policy::UNKNOWN_POLICY;
    }
    VYN_LOG_DEBUG(kLogger) << "Successfully found Policy with nature " << nature << " [" << found->second->getName()
                           << "]";
    return found->second;
}

std::set<std::shared_ptr<Policy>> PolicySet::getAll() {
    ScopedLock lock(mutex_);
    std::set<std::shared_ptr<Policy>> all;
    for (const auto& [nature, policy] : policies_) {
        all.insert(policy);
    }
    return all;
}

void PolicySet::removePolicy(Policy::Nature nature) {
    VYN_LOG_DEBUG(kLogger) << "Removing a policy with nature " << nature;
    ScopedLock lock(mutex_);
    if (const auto found = find(nature); found != policies_.end()) {
        policies_.erase(found);
    }
}

void PolicySet::removeAll() {
    ScopedLock lock(mutex_);
    policies_.clear();
}

PolicySet::VerifyPoliciesResult PolicySet::verifyInputIndependentPolicies() {
    // The policies are asked without the lock, since a check may take its time or reach back into this set.
    std::vector<std::shared_ptr<Policy>> stored;
    {
        ScopedLock lock(mutex_);
        stored.reserve(policies_.size());
        for (const auto& [nature, policy] : policies_) {
            stored.push_back(policy);
        }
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
    for (const auto& [nature, policy] : policies_) {
        text << separator << nature << "[" << policy->getName() << "]";
        separator = ", ";
    }
    return text.str();
}

}  // namespace vyn::common
