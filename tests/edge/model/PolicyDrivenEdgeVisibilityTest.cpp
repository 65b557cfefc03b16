#include "vyn/edge/PolicyDrivenEdgeVisibility.h"

#include <memory>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "vyn/common/EdgeCapabilityPolicy.h"
#include "vyn/common/PolicyDriven.h"

namespace vyn::edge {
namespace {

class Driver : public common::PolicyDriven {
public:
    Driver() : PolicyDriven(false) {}
};

/// A policy of the edge-capability nature that is not an EdgeCapabilityPolicy.
class Impostor : public common::Policy {
public:
    Impostor() : Policy(PolicyNature::EDGE_CAPABILITY, PolicyFailureClass::SOFT_FAILURE, true) {}
};

TEST(PolicyDrivenEdgeVisibilityTest, ReadsThroughTheEdgeCapabilityPolicyOfItsDriver) {
    auto driver = std::make_shared<Driver>();
    PolicyDrivenEdgeVisibility visible(true);
    visible.setPolicyDriver(driver);
    PolicyDrivenEdgeVisibility hidden(false);
    hidden.setPolicyDriver(driver);

    {
        test::LogCapture log(VYN_LOG_LEVEL_WARNING);
        EXPECT_TRUE(visible.isVisible());
        EXPECT_TRUE(log.contains("No Edge Capability Policy found, edgeVisibility will be unchanged"));
    }
    driver->addPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    EXPECT_FALSE(visible.isVisible());
    EXPECT_TRUE(visible == hidden) << "values compare by what they read";
    driver->addPolicy(EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    EXPECT_TRUE(visible.isVisible());
    EXPECT_FALSE(hidden.isVisible()) << "the policy never turns visibility on";
    driver->removePolicy(common::Policy::PolicyNature::EDGE_CAPABILITY);
    EXPECT_TRUE(visible.isVisible()) << "the stored flag never changed";

    PolicyDrivenEdgeVisibility copy = visible;
    driver->addPolicy(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    EXPECT_FALSE(copy.isVisible()) << "a copy shares the driver";
}

TEST(PolicyDrivenEdgeVisibilityTest, AnswersTheStoredFlagWithoutAUsablePolicy) {
    PolicyDrivenEdgeVisibility orphan(true);
    {
        test::LogCapture log(VYN_LOG_LEVEL_WARNING);
        EXPECT_TRUE(orphan.isVisible());
        EXPECT_TRUE(log.contains("unable to get a strong reference for policyDriver"));
    }
    auto driver = std::make_shared<Driver>();
    orphan.setPolicyDriver(driver);
    driver->addPolicy(std::make_shared<Impostor>());
    test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    EXPECT_TRUE(orphan.isVisible());
    EXPECT_TRUE(log.contains("Edge Capability Policy cast failed, edgeVisibility will be unchanged"));
    driver.reset();
    EXPECT_TRUE(orphan.isVisible()) << "a driver that is gone";
}

TEST(PolicyDrivenEdgeVisibilityTest, AnEmptyAnswerOfADriverIsAFailedCast) {
    struct EmptyDriver : Driver {
        std::shared_ptr<common::Policy> getPolicy(common::Policy::Nature) override { return nullptr; }
    };
    auto driver = std::make_shared<EmptyDriver>();
    PolicyDrivenEdgeVisibility hidden(false);
    hidden.setPolicyDriver(driver);
    test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_TRUE(log.contains("Edge Capability Policy cast failed, edgeVisibility will be unchanged")) << log.text();
    EXPECT_FALSE(log.contains("No Edge Capability Policy found"));
}

}  // namespace
}  // namespace vyn::edge
