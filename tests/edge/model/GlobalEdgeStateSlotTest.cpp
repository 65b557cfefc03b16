#include "edge/model/GlobalEdgeStateSlot.h"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "edge/support/EdgeFakes.h"
#include "http/edge/EdgeStateAccess.h"
#include "support/LogCapture.h"

namespace vyn::edge {
namespace {

using ::testing::NiceMock;
using ::testing::Return;

class GlobalEdgeStateSlotTest : public ::testing::Test {
protected:
    ~GlobalEdgeStateSlotTest() override { GlobalEdgeStateSlot::publish(nullptr); }
};

TEST_F(GlobalEdgeStateSlotTest, WaitsASecondForTheStateAndThenThrows) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(GlobalEdgeStateSlot::get(), std::logic_error);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(log.contains("GlobalEdgeStateController not initialized"));
    EXPECT_THROW(http::EdgeStateAccess::get().isEdgeConnectivityAvailable(), std::logic_error)
        << "the HTTP layer's questions go to the slot";
}

TEST_F(GlobalEdgeStateSlotTest, AWaitingReaderGetsTheStateAsSoonAsItIsPublished) {
    auto state = std::make_shared<NiceMock<test::MockGlobalEdgeState>>();
    std::shared_ptr<GlobalEdgeState> seen;
    std::thread reader([&] { seen = GlobalEdgeStateSlot::get(); });
    GlobalEdgeStateSlot::publish(state);
    reader.join();
    EXPECT_EQ(seen, state);
    EXPECT_EQ(GlobalEdgeStateSlot::peek(), state);
}

TEST_F(GlobalEdgeStateSlotTest, AnswersTheHttpLayersFourQuestions) {
    auto state = std::make_shared<NiceMock<test::MockGlobalEdgeState>>();
    GlobalEdgeStateSlot::publish(state);
    auto& access = http::EdgeStateAccess::get();
    EXPECT_CALL(*state, isInternalConnectivityAvailable()).WillOnce(Return(true));
    EXPECT_CALL(*state, isEdgeConnectivityAvailable()).WillOnce(Return(false));
    EXPECT_TRUE(access.isInternalConnectivityAvailable());
    EXPECT_FALSE(access.isEdgeConnectivityAvailable());

    EXPECT_EQ(access.findIPbyHost("edge1"), "") << "no detection controller: nothing recorded";
    EXPECT_FALSE(access.hasRecordedAddress());

    auto controller = std::make_shared<NiceMock<test::MockEdgeDetectionController>>();
    ON_CALL(*state, getEdgeDetectionController()).WillByDefault(Return(controller));
    EXPECT_CALL(*controller, findIPbyHost("edge1")).WillOnce(Return("192.0.2.7"));
    EXPECT_CALL(*controller, isWendleVDILUMO()).WillOnce(Return(true));
    EXPECT_EQ(access.findIPbyHost("edge1"), "192.0.2.7");
    EXPECT_TRUE(access.hasRecordedAddress());
}

TEST(GlobalEdgeStateResultTest, PrintsNamesOrUnexpectedValues) {
    std::ostringstream out;
    out << GlobalEdgeState::GetEdgeConfigurationResult::TOO_MANY_REQUESTS << "|"
        << GlobalEdgeState::GetEdgeConfigurationResult::Result(13) << "|"
        << GlobalEdgeState::TerminateEdgeSessionResult::NO_EDGE_CONFIGURATION << "|"
        << GlobalEdgeState::TerminateEdgeSessionResult::UNKNOWN_ERROR << "|"
        << GlobalEdgeState::TerminateEdgeSessionResult::Result(5);
    EXPECT_EQ(out.str(),
              "TOO_MANY_REQUESTS|Unexpected value (13)|Unexpected value (3)|UNKNOWN_ERROR|Unexpected value (5)");
}

}  // namespace
}  // namespace vyn::edge
