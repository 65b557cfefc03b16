#include "vyn/common/DefaultPoliciesStore.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/logger/Log.h"
#include "vyn/common/PolicySet.h"
#include "vyn/framework/Mutex.h"

namespace vyn::common {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common.DefaultPoliciesStore");

using ObserverSet = std::set<std::weak_ptr<DefaultPoliciesStoreObserver>, std::owner_less<>>;

constexpr std::size_t kFirstSweep = 64;

// Never destroyed: objects may consult the defaults from threads that outlive main.
PolicySet& defaults() {
    static auto* set = new PolicySet;
    return *set;
}

Mutex& observerLock() {
    static auto* lock = new Mutex;
    return *lock;
}

ObserverSet& observers() {
    static auto* set = new ObserverSet;
    return *set;
}

}  // namespace

void DefaultPoliciesStore::setPolicy(std::shared_ptr<Policy> policy) {
    if (!policy || defaults().contains(policy)) {
        return;
    }
    const auto nature = policy->getNature();
    const auto name = policy->getName();
    defaults().addPolicy(std::move(policy));
    VYN_LOG_DEBUG(kLogger) << "Policy set : " << nature << "[" << name << "]";
    notifyObservers();
}

void DefaultPoliciesStore::removePolicy(Policy::Nature nature) {
    defaults().removePolicy(nature);
}

void DefaultPoliciesStore::reset() {
    defaults().removeAll();
    ScopedLock lock(observerLock());
    observers().clear();
}

std::shared_ptr<Policy> DefaultPoliciesStore::getPolicy(Policy::Nature nature) {
    return defaults().getPolicy(nature);
}

std::set<std::shared_ptr<Policy>> DefaultPoliciesStore::getAllPolicies() {
    return defaults().getAll();
}

void DefaultPoliciesStore::registerForDefaultPoliciesChanges(std::weak_ptr<DefaultPoliciesStoreObserver> observer) {
    VYN_LOG_DEBUG(kLogger) << "Registering an observer for policies changes";
    ScopedLock lock(observerLock());
    auto& registered = observers();
    // An entry keeps the memory of its observer until it is erased. Objects made and dropped in large numbers (one
    // per request) would fill the set between changes of the defaults, so the observers that are gone are swept
    // whenever the set has doubled since the last sweep.
    static std::size_t sweepAt VYN_GUARDED_BY(observerLock()) = kFirstSweep;
    if (registered.size() >= sweepAt) {
        std::erase_if(registered, [](const auto& entry) { return entry.expired(); });
        sweepAt = std::max(kFirstSweep, 2 * registered.size());
    }
    registered.insert(std::move(observer));
}

void DefaultPoliciesStore::unregister(const std::weak_ptr<DefaultPoliciesStoreObserver>& observer) {
    VYN_LOG_DEBUG(kLogger) << "Unregistering an observer for policies changes";
    ScopedLock lock(observerLock());
    observers().erase(observer);
}

unsigned int DefaultPoliciesStore::getNumObservers() {
    ScopedLock lock(observerLock());
    return static_cast<unsigned int>(observers().size());
}

void DefaultPoliciesStore::notifyObservers() {
    // Observers run with no lock of the store held, so that they may call back into it.
    std::vector<std::shared_ptr<DefaultPoliciesStoreObserver>> alive;
    {
        ScopedLock lock(observerLock());
        VYN_LOG_DEBUG(kLogger) << "Notifying my observers";
        auto& registered = observers();
        for (auto entry = registered.begin(); entry != registered.end();) {
            if (auto observer = entry->lock()) {
                alive.push_back(std::move(observer));
                ++entry;
            } else {
                entry = registered.erase(entry);
            }
        }
    }
    for (const auto& observer : alive) {
        observer->onDefaultPoliciesStoreUpdate();
    }
    if (!alive.empty()) {
        VYN_LOG_DEBUG(kLogger) << "Notified " << alive.size() << " observers";
    }
}

}  // namespace vyn::common
