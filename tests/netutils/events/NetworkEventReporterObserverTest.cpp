/*
 * Checks that events given to the process-wide observer reach the registered callbacks in order,
 * and that an adapter passes each report to the matching method of a reporter. Deliveries run on a
 * worker thread, so the observer tests poll a lock-guarded recorder until the expected counts
 * appear. The adapter test needs no waiting, since its mock is called directly.
 */
#include "vyn/netutils/NetworkEventReporterObserver.h"

#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/WaitUntil.h"
#include "vyn/netutils/HttpEventReporterAdapter.h"

namespace vyn::netutils {
namespace {

struct RecordingCallback : NetworkEventCallback {
    // Guards events: the worker appends while the test thread polls seen().
    std::mutex mutex;
    std::vector<std::string> events;
    void onNetworkEvent(const std::string& name) override {
        std::lock_guard lock(mutex);
        events.push_back(name);
    }
    // Returns a copy taken under the lock, so the caller can compare it while further deliveries
    // arrive.
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
};

class NetworkEventReporterObserverTest : public ::testing::Test {
protected:
    // The observer outlives a single test, so without this reset a callback registered in one test
    // could still be held in the next.
    void TearDown() override { NetworkEventReporterObserver::resetForTesting(); }
    std::shared_ptr<NetworkEventReporterObserver> observer_ = NetworkEventReporterObserver::getInstance();
};

TEST_F(NetworkEventReporterObserverTest, DeliversInOrderToLiveCallbacksOnly) {
    auto a = std::make_shared<RecordingCallback>();
    auto b = std::make_shared<RecordingCallback>();
    auto twice = std::make_shared<RecordingCallback>();
    observer_->registerForNetworkEvents(a);
    observer_->registerForNetworkEvents(b);
    observer_->registerForNetworkEvents(twice);
    // A second registration of the same callback is kept, not merged: two events therefore give it
    // 2 and then 4 entries, against 1 and 2 for a callback registered once.
    observer_->registerForNetworkEvents(twice);
    observer_->onNetworkEvent("hintNetworkIsInUse");
    std::weak_ptr<RecordingCallback> weakB = b;
    // This wait must come before b.reset(), because the condition reads through b.
    ASSERT_TRUE(test::waitUntil([&] { return twice->seen().size() == 2 && b->seen().size() == 1; }));
    b.reset();
    EXPECT_TRUE(test::waitUntil([&] { return weakB.expired(); })) << "a delivered task lets go of its callback";
    observer_->onNetworkEvent("hintedgeInfrastructureEvent");
    ASSERT_TRUE(test::waitUntil([&] { return a->seen().size() == 2 && twice->seen().size() == 4; }));
    EXPECT_EQ(a->seen(), (std::vector<std::string>{"hintNetworkIsInUse", "hintedgeInfrastructureEvent"}));
}

TEST_F(NetworkEventReporterObserverTest, AfterResetNoCallbackHears) {
    auto a = std::make_shared<RecordingCallback>();
    observer_->registerForNetworkEvents(a);
    NetworkEventReporterObserver::resetForTesting();
    observer_->onNetworkEvent("hintNetworkStackNotReady");
    auto probe = std::make_shared<RecordingCallback>();
    // Registered after the first event, so the probe hears only the second and its count stops at
    // 1.
    observer_->registerForNetworkEvents(probe);
    observer_->onNetworkEvent("hintNetworkIsInUse");
    // The single worker runs deliveries in order: once the probe has heard, a delivery to `a` would have run too.
    ASSERT_TRUE(test::waitUntil([&] { return probe->seen().size() == 1; }));
    EXPECT_TRUE(a->seen().empty());
}

struct MockReporter : NetworkEventReporter {
    MOCK_METHOD(void, hintNetworkInterfaceMightHaveDropped, (const std::string&), (override));
    MOCK_METHOD(void, hintNetworkStackNotReady, (const std::string&), (override));
    MOCK_METHOD(void, hintNetworkIsInUse, (const std::string&), (override));
    MOCK_METHOD(void, hintHostOsIpInterfaceChanged, (const std::string&), (override));
    MOCK_METHOD(void, edgeInfrastructureEvent, (const std::string&, const std::string&), (override));
};

TEST(HttpEventReporterAdapter, ForwardsEachReportToItsNamesake) {
    auto reporter = std::make_shared<MockReporter>();
    ::testing::InSequence order;
    EXPECT_CALL(*reporter, hintNetworkInterfaceMightHaveDropped("a"));
    EXPECT_CALL(*reporter, hintNetworkStackNotReady("b"));
    EXPECT_CALL(*reporter, hintNetworkIsInUse("c"));
    // Two different arguments, so swapping them on the way would fail the match.
    EXPECT_CALL(*reporter, edgeInfrastructureEvent("L", "S"));
    adapters::HttpEventReporterAdapter adapter(reporter);
    adapter.hintNetworkInterfaceMightHaveDropped("a");
    adapter.hintNetworkStackNotReady("b");
    adapter.hintNetworkIsInUse("c");
    adapter.edgeInfrastructureEvent("L", "S");
}

}  // namespace
}  // namespace vyn::netutils
