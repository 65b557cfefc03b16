#include "edge/state/AsyncGetEdgeConfigTask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyn::edge {
namespace {

using ::testing::_;
using ::testing::Return;
using Result = GlobalEdgeState::GetEdgeConfigurationResult;

class MockSource : public AsyncEdgeConfigSource {
public:
    MOCK_METHOD(bool, isOnHold, (), (override));
    MOCK_METHOD(void, executeEdgeConfigRequest, (Result&, const std::vector<EdgeConfigParams>&), (override));
    MOCK_METHOD(bool, cleanUpWhenOnHold, (), (override));
};

class MockListener : public GetEdgeConfigurationListener {
public:
    MOCK_METHOD(void, onGetEdgeConfigurationResult, (std::uint32_t, const Result&), (override));
};

MATCHER_P(HasResult, code, "") {
    return arg.result == code;
}

EdgeConfig fetchedConfig() {
    EdgeConfig config;
    config.addSipRoute("sip:edge1.corp.localhost");
    return config;
}

class AsyncGetEdgeConfigTaskTest : public ::testing::Test {
protected:
    AsyncGetEdgeConfigTask makeTask() { return AsyncGetEdgeConfigTask(params_, listener_, source_); }

    std::vector<EdgeConfigParams> params_{EdgeConfigParams{}, EdgeConfigParams{}};
    std::shared_ptr<MockSource> source_ = std::make_shared<MockSource>();
    std::shared_ptr<MockListener> listener_ = std::make_shared<MockListener>();
};

TEST_F(AsyncGetEdgeConfigTaskTest, HandsTheFetchedResultToTheListenerWithItsId) {
    auto first = makeTask();
    auto second = makeTask();
    EXPECT_EQ(second.getTaskId(), first.getTaskId() + 1);

    EXPECT_CALL(*source_, isOnHold()).WillOnce(Return(false));
    EXPECT_CALL(*source_, executeEdgeConfigRequest(_, _))
        .WillOnce([this](Result& result, const std::vector<EdgeConfigParams>& params) {
            EXPECT_EQ(params.size(), params_.size());
            result = Result(fetchedConfig(), Result::TOO_MANY_REQUESTS);
        });
    EXPECT_CALL(*source_, cleanUpWhenOnHold()).WillOnce(Return(false));
    EXPECT_CALL(*listener_, onGetEdgeConfigurationResult(second.getTaskId(), _))
        .WillOnce([](std::uint32_t, const Result& result) {
            EXPECT_EQ(result.result, Result::TOO_MANY_REQUESTS) << "whatever the fetch produced";
            EXPECT_EQ(result.edgeConfig, fetchedConfig());
        });
    second.execute();
}

TEST_F(AsyncGetEdgeConfigTaskTest, AStateOnHoldBeforeOrAfterTheFetchAnswersNoConnectivity) {
    auto before = makeTask();
    EXPECT_CALL(*source_, isOnHold()).WillOnce(Return(true)).WillOnce(Return(false));
    EXPECT_CALL(*listener_,
                onGetEdgeConfigurationResult(before.getTaskId(), HasResult(Result::EDGE_CONNECTIVITY_UNAVAILABLE)));
    before.execute();

    auto during = makeTask();
    EXPECT_CALL(*source_, executeEdgeConfigRequest(_, _)).WillOnce([](Result& result, const auto&) {
        result = Result(fetchedConfig(), Result::SUCCESS);
    });
    EXPECT_CALL(*source_, cleanUpWhenOnHold()).WillOnce(Return(true));
    EXPECT_CALL(*listener_, onGetEdgeConfigurationResult(during.getTaskId(), _))
        .WillOnce([](std::uint32_t, const Result& result) {
            EXPECT_EQ(result.result, Result::EDGE_CONNECTIVITY_UNAVAILABLE);
            EXPECT_EQ(result.edgeConfig, EdgeConfig()) << "the fetched configuration is discarded";
        });
    during.execute();
}

TEST_F(AsyncGetEdgeConfigTaskTest, AStateGoneBeforeTheTaskRunsAnswersInternalError) {
    auto task = makeTask();
    source_.reset();
    EXPECT_CALL(*listener_, onGetEdgeConfigurationResult(task.getTaskId(), HasResult(Result::INTERNAL_ERROR)));
    task.execute();
}

}  // namespace
}  // namespace vyn::edge
