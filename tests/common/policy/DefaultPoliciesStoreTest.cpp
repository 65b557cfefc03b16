#include "vyn/common/DefaultPoliciesStore.h"

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/policy/TestPolicies.h"
#include "support/LogCapture.h"
#include "vyn/common/EdgeCapabilityPolicy.h"
#include "vyn/common/FailureManagementPolicy.h"
#include "vyn/common/PolicyDriven.h"

namespace vyn::common {
namespace {

using edge::EdgeCapabilityPolicy;
using test::TestPolicy;
using Nature = Policy::PolicyNature;
using Class = Policy::PolicyFailureClass;
using Policies = std::set<std::shared_ptr<Policy>>;

class Driven : public PolicyDriven {
public:
    explicit Driven(bool follows) : PolicyDriven(follows) {}
    Driven(const std::set<std::shared_ptr<Policy>>& policies, bool follows) : PolicyDriven(policies, follows) {}

    void onDefaultPoliciesStoreUpdate() override {
        ++updates;
        PolicyDriven::onDefaultPoliciesStoreUpdate();
    }

    using PolicyDriven::policyFailureCanBeIgnored;
    using PolicyDriven::resetForTesting;

    std::atomic<int> updates{0};
};

class DefaultPoliciesStoreTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultPoliciesStore::reset(); }
    void TearDown() override { DefaultPoliciesStore::reset(); }

    static std::shared_ptr<Driven> registered(bool follows = true) {
        auto driven = std::make_shared<Driven>(follows);
        DefaultPoliciesStore::registerForDefaultPoliciesChanges(driven);
        return driven;
    }
};

TEST_F(DefaultPoliciesStoreTest, NotifiesOnlyWhenTheDefaultChanges) {
    const auto driven = registered();
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    EXPECT_EQ(driven->updates, 1);
    EXPECT_EQ(driven->getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);

    DefaultPoliciesStore::setPolicy(
        std::make_shared<EdgeCapabilityPolicy>(EdgeCapabilityPolicy::PolicyValue::EDGE_DISABLED));
    EXPECT_EQ(driven->updates, 1);

    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    EXPECT_EQ(driven->updates, 2);
    EXPECT_EQ(driven->getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    EXPECT_EQ(DefaultPoliciesStore::getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
}

TEST_F(DefaultPoliciesStoreTest, RemovingADefaultNotifiesNobodyAndObjectsKeepTheirCopy) {
    const auto driven = registered();
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    DefaultPoliciesStore::removePolicy(Nature::EDGE_CAPABILITY);
    EXPECT_EQ(driven->updates, 1);
    EXPECT_EQ(DefaultPoliciesStore::getPolicy(Nature::EDGE_CAPABILITY), Policy::UNKNOWN_POLICY);
    EXPECT_EQ(driven->getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);

    // A later update leaves the copy too: the store no longer names that nature.
    DefaultPoliciesStore::setPolicy(FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY);
    EXPECT_EQ(driven->getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
}

TEST_F(DefaultPoliciesStoreTest, HoldsObserversWeaklyAndOnce) {
    const auto kept = registered();
    DefaultPoliciesStore::registerForDefaultPoliciesChanges(kept);
    auto dying = registered();
    EXPECT_EQ(DefaultPoliciesStore::getNumObservers(), 2U);

    dying.reset();
    EXPECT_EQ(DefaultPoliciesStore::getNumObservers(), 2U);
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    EXPECT_EQ(kept->updates, 1);
    EXPECT_EQ(DefaultPoliciesStore::getNumObservers(), 1U);

    DefaultPoliciesStore::unregister(kept);
    EXPECT_EQ(DefaultPoliciesStore::getNumObservers(), 0U);
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    EXPECT_EQ(kept->updates, 1);

    registered();
    DefaultPoliciesStore::reset();
    EXPECT_EQ(DefaultPoliciesStore::getNumObservers(), 0U);
    EXPECT_TRUE(DefaultPoliciesStore::getAllPolicies().empty());
}

TEST_F(DefaultPoliciesStoreTest, ObserversThatAreGoneDoNotAccumulate) {
    const auto kept = registered();
    for (int i = 0; i < 10000; ++i) {
        registered();
    }
    EXPECT_LT(DefaultPoliciesStore::getNumObservers(), 200U);
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    EXPECT_EQ(kept->updates, 1);
}

TEST_F(DefaultPoliciesStoreTest, AnObserverMayChangeTheStoreFromItsUpdate) {
    struct Chaining : DefaultPoliciesStoreObserver {
        void onDefaultPoliciesStoreUpdate() override {
            ++updates;
            DefaultPoliciesStore::setPolicy(FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY);
        }
        int updates = 0;
    };
    const auto chaining = std::make_shared<Chaining>();
    DefaultPoliciesStore::registerForDefaultPoliciesChanges(chaining);

    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    EXPECT_EQ(chaining->updates, 2);
    EXPECT_EQ(DefaultPoliciesStore::getAllPolicies(), (Policies{EdgeCapabilityPolicy::EDGE_DISABLED_POLICY,
                                                                FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY}));
}

TEST_F(DefaultPoliciesStoreTest, ObjectsStartFromSoftFailuresTheirOwnPoliciesAndTheDefaults) {
    const std::shared_ptr<Policy> mine = std::make_shared<TestPolicy>(Nature::EDGE_CAPABILITY, Class::SOFT_FAILURE);
    const std::shared_ptr<Policy> alsoMine = std::make_shared<TestPolicy>(Nature::EDGE_USAGE, Class::SOFT_FAILURE);
    EXPECT_EQ(Driven(true).getAllPolicies(), Policies{FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY});
    EXPECT_EQ(Driven({mine, alsoMine}, false).getAllPolicies(),
              (Policies{FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY, mine, alsoMine}));

    // The store's defaults win over both the start value and the object's own policies.
    DefaultPoliciesStore::setPolicy(FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY);
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    const auto driven = std::make_shared<Driven>(Policies{mine, alsoMine}, false);
    EXPECT_EQ(driven->getAllPolicies(), (Policies{FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY,
                                                  EdgeCapabilityPolicy::EDGE_DISABLED_POLICY, alsoMine}));

    // An object given nothing takes the defaults as they are, a host's own nature among them.
    const std::shared_ptr<Policy> hosts =
        std::make_shared<TestPolicy>(static_cast<Policy::Nature>(40), Class::SOFT_FAILURE);
    DefaultPoliciesStore::setPolicy(hosts);
    EXPECT_EQ(Driven(true).getAllPolicies(), (Policies{FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY,
                                                       EdgeCapabilityPolicy::EDGE_DISABLED_POLICY, hosts}));
    DefaultPoliciesStore::removePolicy(Nature::FAILURE_MANAGEMENT);
    EXPECT_EQ(Driven(true).getAllPolicies(), (Policies{FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY,
                                                       EdgeCapabilityPolicy::EDGE_DISABLED_POLICY, hosts}));

    // Not following the defaults, it ignores later changes even when registered.
    DefaultPoliciesStore::registerForDefaultPoliciesChanges(driven);
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    EXPECT_EQ(driven->updates, 1);
    EXPECT_EQ(driven->getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);

    driven->resetForTesting();
    EXPECT_EQ(driven->getAllPolicies(), Policies{FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY});
}

TEST_F(DefaultPoliciesStoreTest, FailureManagementDecidesWhatMayBeIgnored) {
    const TestPolicy soft(Nature::IP_FAMILY_PREFERENCE, Class::SOFT_FAILURE);
    const TestPolicy hard(Nature::INVALID_CERT_MANAGEMENT, Class::HARD_FAILURE);
    Driven driven(true);
    EXPECT_TRUE(driven.policyFailureCanBeIgnored(soft));
    EXPECT_FALSE(driven.policyFailureCanBeIgnored(hard));
    EXPECT_FALSE(driven.policyFailureCanBeIgnored(*FailureManagementPolicy::IGNORE_HARD_FAILURE_POLICY));
    EXPECT_FALSE(driven.policyFailureCanBeIgnored(std::shared_ptr<Policy>()));

    driven.addPolicy(FailureManagementPolicy::IGNORE_HARD_FAILURE_POLICY);
    EXPECT_FALSE(driven.policyFailureCanBeIgnored(soft));
    EXPECT_TRUE(driven.policyFailureCanBeIgnored(hard));

    driven.addPolicy(std::make_shared<FailureManagementPolicy>(static_cast<FailureManagementPolicy::Value>(9)));
    EXPECT_FALSE(driven.policyFailureCanBeIgnored(soft));

    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    driven.removePolicy(Nature::FAILURE_MANAGEMENT);
    EXPECT_FALSE(driven.policyFailureCanBeIgnored(soft));
    EXPECT_TRUE(log.contains("FailureManagementPolicy policy not available, the failure can't be ignored"))
        << log.text();
}

TEST_F(DefaultPoliciesStoreTest, DefaultsChangeWhileObjectsReadThem) {
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    std::vector<std::shared_ptr<Driven>> followers;
    for (int i = 0; i < 3; ++i) {
        followers.push_back(registered());
    }
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer) {
        threads.emplace_back([writer] {
            for (int i = 0; i < 200; ++i) {
                DefaultPoliciesStore::setPolicy((i + writer) % 2 == 0 ? EdgeCapabilityPolicy::EDGE_DISABLED_POLICY
                                                                      : EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
            }
        });
    }
    threads.emplace_back([&] {
        while (writing) {
            for (const auto& follower : followers) {
                EXPECT_EQ(follower->getPolicy(Nature::EDGE_CAPABILITY)->getNature(), Nature::EDGE_CAPABILITY);
            }
        }
    });
    threads[0].join();
    threads[1].join();
    writing = false;
    threads[2].join();

    // Whatever the interleaving, a final change leaves every follower with it.
    DefaultPoliciesStore::removePolicy(Nature::EDGE_CAPABILITY);
    DefaultPoliciesStore::setPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    for (const auto& follower : followers) {
        EXPECT_EQ(follower->getPolicy(Nature::EDGE_CAPABILITY), EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    }
}

}  // namespace
}  // namespace vyn::common
