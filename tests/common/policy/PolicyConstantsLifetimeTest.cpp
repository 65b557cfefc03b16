#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "vyn/common/EdgeCapabilityPolicy.h"
#include "vyn/common/FailureManagementPolicy.h"
#include "vyn/common/Policy.h"

namespace vyn::common {
namespace {

using edge::EdgeCapabilityPolicy;

// Reads the constants while the program loads. The link order decides which ordinary initialiser runs first, so
// this one is made to run ahead of all of them, as one of the library's own may in another link.
struct NamesAtLoad {
    std::string names = Policy::UNKNOWN_POLICY->getName() + " " +
                        FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY->getName() + " " +
                        EdgeCapabilityPolicy::EDGE_DISABLED_POLICY->getName();
};
// NOLINTNEXTLINE(cert-err58-cpp): reading the constants from a static initialiser is what is under test.
__attribute__((init_priority(2000))) const NamesAtLoad kNamesAtLoad;

std::vector<std::weak_ptr<Policy>>* gWatched = nullptr;

// Runs after every static destructor: it is registered before any of them.
void checkConstantsOutliveExit() {
    if (gWatched == nullptr) {
        return;
    }
    for (const auto& watched : *gWatched) {
        if (watched.expired()) {
            _exit(3);
        }
    }
}

struct ExitCheck {
    ExitCheck() { std::atexit(checkConstantsOutliveExit); }
};
// NOLINTNEXTLINE(cert-err58-cpp): the check must be registered before any static destructor is.
__attribute__((init_priority(101))) const ExitCheck kExitCheck;

TEST(PolicyConstantsLifetimeTest, ConstantsAreBuiltBeforeOrdinaryStaticInitialisers) {
    EXPECT_EQ(kNamesAtLoad.names, "UNKNOWN IGNORE_SOFT_FAILURE EDGE_DISABLED");
}

TEST(PolicyConstantsLifetimeTest, ConstantsOutliveTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto watchAndExit = [] {
        gWatched = new std::vector<std::weak_ptr<Policy>>;
        gWatched->push_back(Policy::UNKNOWN_POLICY);
        gWatched->push_back(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY);
        gWatched->push_back(FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY);
        gWatched->push_back(EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
        std::exit(0);
    };
    EXPECT_EXIT(watchAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vyn::common
