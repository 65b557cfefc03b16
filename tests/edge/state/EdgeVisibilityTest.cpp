/*
 * Checks how the visibility of the internal network and of the edge is obtained and kept. The
 * information is either fetched from the detection controller on first need or reported from
 * outside, and both ways mark it as received until it is cleared. The controller is a strict mock,
 * so a question too many fails the test.
 */
#include "edge/state/EdgeVisibility.h"

#include <gtest/gtest.h>

#include "edge/support/EdgeFakes.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/platform/Diagnostics.h"

namespace vyn::edge {
namespace {

using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrictMock;

class EdgeVisibilityTest : public ::testing::Test {
protected:
    // The diagnostics records are shared by the whole process. Without this, records of earlier
    // tests would spoil the count and the positions checked below.
    void SetUp() override { VYNDiagnostics::DiagnosticsWrapper::Clear(); }

    StrictMock<test::MockEdgeDetectionController> controller_;
    EdgeVisibility visibility_;
    int registrations_ = 0;
    std::function<void()> registerFirst_ = [this] { ++registrations_; };
};

TEST_F(EdgeVisibilityTest, AsksTheControllerOnceUntilCleared) {
    {
        InSequence order;
        EXPECT_CALL(controller_, isEdgeAvailable()).WillOnce(Return(true));
        EXPECT_CALL(controller_, isOnPremServerAvailable()).WillOnce(Return(false));
        // The second field of a record is the server name. Both records name the same one, and the
        // list keeps both entries in their order.
        EXPECT_CALL(controller_, getEdgeServiceRecordData())
            .WillOnce(Return(std::vector<EdgeServiceRecordData>{{"a", "edge1"}, {"b", "edge1"}}));
    }
    visibility_.updateIfNotReceived(controller_, registerFirst_);
    // Each expectation allows one call, so this second update must do without the controller and
    // without the registration step.
    visibility_.updateIfNotReceived(controller_, registerFirst_);
    EXPECT_EQ(registrations_, 1);
    EXPECT_TRUE(visibility_.isEdgeVisible());
    EXPECT_FALSE(visibility_.isInternalVisible());
    EXPECT_EQ(visibility_.edgeServers(), (std::vector<std::string>{"edge1", "edge1"})) << "duplicates kept";

    const auto records = VYNDiagnostics::DiagnosticsWrapper::GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].label + "=" + records[0].value, "Internal Visibility=Not Visible");
    EXPECT_EQ(records[1].label + "=" + records[1].value, "Edge Visibility=Visible");

    // Clearing makes the next update start over: the registration step runs a second time and the
    // new answers replace the old ones, including the server list.
    visibility_.clear();
    EXPECT_CALL(controller_, isEdgeAvailable()).WillOnce(Return(false));
    EXPECT_CALL(controller_, isOnPremServerAvailable()).WillOnce(Return(true));
    EXPECT_CALL(controller_, getEdgeServiceRecordData()).WillOnce(Return(std::vector<EdgeServiceRecordData>{}));
    visibility_.updateIfNotReceived(controller_, registerFirst_);
    EXPECT_EQ(registrations_, 2);
    EXPECT_TRUE(visibility_.isInternalVisible());
    EXPECT_TRUE(visibility_.edgeServers().empty());
}

TEST_F(EdgeVisibilityTest, AReportedChangeIsTakenAsGiven) {
    // Only the server records are asked for. The two visibility values come from the caller, and
    // questions about them would fail the strict mock.
    EXPECT_CALL(controller_, getEdgeServiceRecordData()).WillOnce(Return(std::vector<EdgeServiceRecordData>{}));
    visibility_.updateVisibilityInfo(controller_, true, true);
    EXPECT_TRUE(visibility_.isEdgeVisible());
    EXPECT_TRUE(visibility_.isInternalVisible());
    visibility_.updateIfNotReceived(controller_, registerFirst_);
    EXPECT_EQ(registrations_, 0) << "a reported change counts as received";
}

}  // namespace
}  // namespace vyn::edge
