#include "vyn/common/DefaultPoliciesStore.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/policy/DefaultPolicies.h"
#include "platform/logger/Log.h"
#include "vyn/common/PolicySet.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn::common {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common.DefaultPoliciesStore");

// In the order of registration. Objects made one per request register by the hundred, and a vector takes them
// without a block each; a registration that may repeat one looks it up by its owner.
using ObserverSet = std::vector<std::weak_ptr<DefaultPoliciesStoreObserver>>;

// How many registrations may pass between two sweeps while few observers are alive. Each gone observer's memory is
// freed by the sweep, and the C library hands a few blocks freed at once out again from its per-thread cache, while
// dozens of them it must sort first.
constexpr std::size_t kSweepBatch = 6;

// Never destroyed: objects may consult the defaults from threads that outlive main.
PolicySet& defaults() {
    static auto* set = new PolicySet;
    return *set;
}

// Held for a few instructions and never taken again by its holder: dropping an entry only lets go of a weak
// reference, and the observers are told with the lock released.
PlainMutex& observerLock() {
    static auto* lock = new PlainMutex;
    return *lock;
}

ObserverSet& observers() {
    static auto* set = new ObserverSet;
    return *set;
}

std::atomic<std::uint64_t> gDropCount{0};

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
    gDropCount.fetch_add(1, std::memory_order_release);
}

void DefaultPoliciesStore::reset() {
    defaults().removeAll();
    {
        PlainLock lock(observerLock());
        observers().clear();
    }
    gDropCount.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<Policy> DefaultPoliciesStore::getPolicy(Policy::Nature nature) {
    return defaults().getPolicy(nature);
}

std::set<std::shared_ptr<Policy>> DefaultPoliciesStore::getAllPolicies() {
    return defaults().getAll();
}

void addDefaultPoliciesTo(PolicySet& target) {
    target.addAllOf(defaults());
}

const PolicySet& defaultPolicies() {
    return defaults();
}

std::uint64_t defaultPoliciesDropCount() {
    return gDropCount.load(std::memory_order_acquire);
}

namespace {

bool sameOwner(const std::weak_ptr<DefaultPoliciesStoreObserver>& one,
               const std::weak_ptr<DefaultPoliciesStoreObserver>& other) {
    return !one.owner_before(other) && !other.owner_before(one);
}

ObserverSet::iterator registered(ObserverSet& observers, const std::weak_ptr<DefaultPoliciesStoreObserver>& observer) {
    return std::find_if(observers.begin(), observers.end(),
                        [&observer](const auto& entry) { return sameOwner(entry, observer); });
}

// An entry keeps the memory of its observer until it is erased. Objects made and dropped in large numbers (one per
// request) would fill the registry between changes of the defaults, so the observers that are gone are swept once a
// few registrations have passed, or, while many are alive, once the registry has doubled since the last sweep: a
// sweep then costs each registration a bounded share.
void addObserver(std::weak_ptr<DefaultPoliciesStoreObserver> observer) VYN_REQUIRES(observerLock()) {
    auto& all = observers();
    static std::size_t sweepAt VYN_GUARDED_BY(observerLock()) = kSweepBatch;
    if (all.size() >= sweepAt) {
        std::erase_if(all, [](const auto& entry) { return entry.expired(); });
        sweepAt = all.size() + std::max(kSweepBatch, all.size());
    }
    all.push_back(std::move(observer));
}

}  // namespace

void DefaultPoliciesStore::registerForDefaultPoliciesChanges(std::weak_ptr<DefaultPoliciesStoreObserver> observer) {
    VYN_LOG_DEBUG(kLogger) << "Registering an observer for policies changes";
    PlainLock lock(observerLock());
    if (registered(observers(), observer) == observers().end()) {
        addObserver(std::move(observer));
    }
}

void registerNewDefaultPoliciesObserver(std::weak_ptr<DefaultPoliciesStoreObserver> observer) {
    VYN_LOG_DEBUG(kLogger) << "Registering an observer for policies changes";
    PlainLock lock(observerLock());
    addObserver(std::move(observer));
}

void DefaultPoliciesStore::unregister(const std::weak_ptr<DefaultPoliciesStoreObserver>& observer) {
    VYN_LOG_DEBUG(kLogger) << "Unregistering an observer for policies changes";
    PlainLock lock(observerLock());
    if (const auto found = registered(observers(), observer); found != observers().end()) {
        observers().erase(found);
    }
}

unsigned int DefaultPoliciesStore::getNumObservers() {
    PlainLock lock(observerLock());
    return static_cast<unsigned int>(observers().size());
}

void DefaultPoliciesStore::notifyObservers() {
    // Observers run with no lock of the store held, so that they may call back into it.
    std::vector<std::shared_ptr<DefaultPoliciesStoreObserver>> alive;
    {
        PlainLock lock(observerLock());
        VYN_LOG_DEBUG(kLogger) << "Notifying my observers";
        std::erase_if(observers(), [&alive](const auto& entry) {
            auto observer = entry.lock();
            if (!observer) {
                return true;
            }
            alive.push_back(std::move(observer));
            return false;
        });
    }
    for (const auto& observer : alive) {
        observer->onDefaultPoliciesStoreUpdate();
    }
    if (!alive.empty()) {
        VYN_LOG_DEBUG(kLogger) << "Notified " << alive.size() << " observers";
    }
}

}  // namespace vyn::common
