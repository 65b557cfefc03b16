/*
 * Checks the list of observers that are told when a configuration arrives or fails. Registration
 * may run a step given by the caller, and each notification walks the list in registration order
 * while two blocking flags allow it. The observers are strict mocks, so a call that a test does
 * not expect fails it, and silence needs no check of its own.
 */
#include "edge/state/EdgeStateObservers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::edge {
namespace {

using ::testing::InSequence;
using ::testing::StrictMock;
using Result = GlobalEdgeState::GetEdgeConfigurationResult;

class MockObserver : public GlobalEdgeStateObserver {
public:
    MOCK_METHOD(void, onEdgeConfigurationAvailable, (), (override));
    MOCK_METHOD(void, onEdgeConfigurationFailed, (Result::Result), (override));
};

class EdgeStateObserversTest : public ::testing::Test {
protected:
    // The atomics cannot be copied, and a flag set during a notification has to be noticed, so the
    // result refers to the fixture's own flags.
    EdgeStateObservers::Blockers blockers() const { return {abort_, onHold_}; }

    EdgeStateObservers observers_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> onHold_{false};
    int firstRegistrations_ = 0;
    std::function<void()> countFirst_ = [this] { ++firstRegistrations_; };
};

TEST_F(EdgeStateObserversTest, KeepsEachObserverOnceInRegistrationOrder) {
    auto first = std::make_shared<StrictMock<MockObserver>>();
    auto second = std::make_shared<StrictMock<MockObserver>>();
    observers_.registerObserver(first, countFirst_);
    observers_.registerObserver(second, countFirst_);
    // A second registration of the same observer must not lead to a second call, and removing an
    // unknown observer, as below, changes nothing.
    observers_.registerObserver(first, countFirst_);
    observers_.unregisterObserver(std::make_shared<MockObserver>());
    EXPECT_EQ(firstRegistrations_, 1) << "only an empty list runs the first-observer step";
    {
        InSequence order;
        EXPECT_CALL(*first, onEdgeConfigurationFailed(Result::EDGE_AUTHENTICATION_FAILED));
        EXPECT_CALL(*second, onEdgeConfigurationFailed(Result::EDGE_AUTHENTICATION_FAILED));
    }
    observers_.notifyObserversOfConfigFailed(Result::EDGE_AUTHENTICATION_FAILED, blockers());

    observers_.unregisterObserver(first);
    EXPECT_CALL(*second, onEdgeConfigurationAvailable());
    observers_.notifyObserversOfConfigAvailable(blockers());
}

TEST_F(EdgeStateObserversTest, AFailingFirstStepAddsNothing) {
    auto observer = std::make_shared<StrictMock<MockObserver>>();
    // The step runs before the observer is added, and its exception reaches the caller. The
    // notification after it would fail the strict mock if the observer had been kept.
    EXPECT_THROW(observers_.registerObserver(observer, [] { throw std::bad_weak_ptr(); }), std::bad_weak_ptr);
    observers_.notifyObserversOfConfigAvailable(blockers());
}

TEST_F(EdgeStateObserversTest, AVisibilityChangeOrHoldStopsTheNotification) {
    auto first = std::make_shared<StrictMock<MockObserver>>();
    auto second = std::make_shared<StrictMock<MockObserver>>();
    observers_.registerObserver(first, countFirst_);
    observers_.registerObserver(second, countFirst_);

    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    abort_ = true;
    observers_.notifyObserversOfConfigAvailable(blockers());
    EXPECT_TRUE(log.contains("abortObserverNotification is: 1, onHold is: 0"));
    abort_ = false;

    // The first observer puts the state on hold during its own call. The second has no
    // expectation, so the flags must be looked at again between observers and not only at the
    // start.
    EXPECT_CALL(*first, onEdgeConfigurationAvailable()).WillOnce([this] { onHold_ = true; });
    observers_.notifyObserversOfConfigAvailable(blockers());
}

TEST_F(EdgeStateObserversTest, AnObserverMayUnregisterItselfDuringItsCall) {
    auto observer = std::make_shared<StrictMock<MockObserver>>();
    observers_.registerObserver(observer, countFirst_);
    // The observer changes the list while the list is being walked. WillOnce lets the second
    // notification fail if the observer is still there. The capture by reference keeps the mock
    // from owning itself through its own action.
    EXPECT_CALL(*observer, onEdgeConfigurationAvailable()).WillOnce([&] { observers_.unregisterObserver(observer); });
    observers_.notifyObserversOfConfigAvailable(blockers());
    observers_.notifyObserversOfConfigAvailable(blockers());
}

}  // namespace
}  // namespace vyn::edge
