/*
 * Covers the events and tasks that carry visibility changes to observers: the printed text and
 * comparison of an event, and the order in which a task calls its observers. A task gets its
 * observers and data when it is built and delivers them in execute(), on the calling thread. The
 * recorders below note each call so that the tests can compare them afterwards.
 */
#include "edge/detection/DeliveryTasks.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vyn::edge {
namespace {

using Mode = NetworkSensingEvent::VisibilityMode;

TEST(NetworkSensingEvent, PrintsAndComparesEveryField) {
    // The two changed flags come first, then the two visible flags, each pair with internal before
    // edge. False, false, false, true thus prints internal as still not visible and edge as still
    // visible.
    const NetworkSensingEvent lost(false, false, false, true, Mode::Edge, "NetworkLost");
    std::ostringstream text;
    text << lost;
    EXPECT_EQ(text.str(),
              "Event 'NetworkLost' Internal network status is still 'not visible' Edge status is still 'visible' "
              "Visibility mode is '1'");

    const NetworkSensingEvent changed(true, false, true, false, Mode::OnPrem, "VisibilityChanged");
    // Empties the stream, or the second event would be appended to the first one's text.
    text.str("");
    text << changed;
    EXPECT_EQ(text.str(),
              "Event 'VisibilityChanged' Internal network status changed to 'visible' Edge status is still 'not "
              "visible' Visibility mode is '0'");

    EXPECT_EQ(changed, NetworkSensingEvent(true, false, true, false, Mode::OnPrem, "VisibilityChanged"));
    EXPECT_FALSE(changed == NetworkSensingEvent(true, false, true, false, Mode::OnPrem, "IpInterfaceChanged"));
    EXPECT_FALSE(changed == NetworkSensingEvent(true, false, true, false, Mode::Edge, "VisibilityChanged"));
}

struct SensingRecorder : NetworkSensingObserver {
    std::vector<std::string> names;
    bool throws = false;
    void onNetworkSensingEvent(const NetworkSensingEvent& event) override {
        // The name is stored before the throw, so a failing observer still has its call on record.
        names.push_back(event.eventName);
        if (throws) {
            throw std::runtime_error("observer failed");
        }
    }
};

struct VisibilityRecorder : VisibilityChangeObserver {
    std::vector<std::tuple<bool, bool, bool>> calls;
    void onVisibilityChange(bool internal, bool edge, bool order) override {
        calls.emplace_back(internal, edge, order);
    }
};

TEST(DeliveryTasks, DeliverInOrderAndAThrowingObserverEndsTheDelivery) {
    auto first = std::make_shared<SensingRecorder>();
    auto second = std::make_shared<SensingRecorder>();
    const NetworkSensingEvent event(false, true, false, true, Mode::Edge, "VisibilityChanged");
    NetworkSensingEventTask({first, second}, event).execute();
    EXPECT_EQ(first->names, std::vector<std::string>{"VisibilityChanged"});
    EXPECT_EQ(second->names, std::vector<std::string>{"VisibilityChanged"});

    first->throws = true;
    // The exception leaves execute() and ends the loop: second stays at the one event from the
    // delivery before.
    EXPECT_THROW(NetworkSensingEventTask({first, second}, event).execute(), std::runtime_error);
    EXPECT_EQ(second->names.size(), 1u);
    // An empty observer list is allowed and does nothing.
    NetworkSensingEventTask({}, event).execute();

    auto visibility = std::make_shared<VisibilityRecorder>();
    VisibilityChangedTask({visibility}, true, false, true).execute();
    ASSERT_EQ(visibility->calls.size(), 1u);
    // Internal and edge have different values, so swapping them on the way would be noticed.
    EXPECT_EQ(visibility->calls[0], std::make_tuple(true, false, true));
}

}  // namespace
}  // namespace vyn::edge
