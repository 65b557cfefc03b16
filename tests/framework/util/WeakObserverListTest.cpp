/*
 * Checks that forEach() calls live observers in the order they were added, forgets expired ones
 * and allows the list to change during a call. The tests own the observers, so resetting a pointer
 * is enough to make one expire.
 */
#include "framework/util/WeakObserverList.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

struct Counter {
    int calls = 0;
};

TEST(WeakObserverList, CallsLiveObserversInOrderAndPurgesTheGone) {
    WeakObserverList<Counter> list;
    auto first = std::make_shared<Counter>();
    auto gone = std::make_shared<Counter>();
    auto last = std::make_shared<Counter>();
    list.add(first);
    list.add(gone);
    list.add(last);
    gone.reset();

    std::vector<Counter*> order;
    list.forEach([&](Counter& counter) {
        ++counter.calls;
        order.push_back(&counter);
    });
    EXPECT_EQ(order, (std::vector<Counter*>{first.get(), last.get()}));
    // Three were added, and the expired one no longer counts.
    EXPECT_EQ(list.size(), 2u);

    list.remove(first);
    list.forEach([](Counter& counter) { ++counter.calls; });
    // Removed after the first round, so it missed the second.
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(last->calls, 2);
}

TEST(WeakObserverList, AnObserverMayRegisterAnotherWhileBeingCalled) {
    WeakObserverList<Counter> list;
    auto first = std::make_shared<Counter>();
    auto added = std::make_shared<Counter>();
    list.add(first);
    // Adds to the list while forEach() is still going through it, which must neither hang nor
    // upset the walk.
    list.forEach([&](Counter&) { list.add(added); });
    EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace vyn
