/*
 * Checks that code called back by a WeakObserverList or a GuardedSharedPtr may use the same object
 * again. Each test provokes this on purpose, one from inside an observer's call and the other from
 * the destructor of a replaced value. A lock still held at that point would show as a hang.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyn/framework/GuardedSharedPtr.h"
#include "vyn/framework/WeakObserverList.h"

namespace vyn {
namespace {

struct Listener {
    std::vector<std::string>* calls;
    std::string name;
    std::function<void()> during;
    void onEvent() {
        calls->push_back(name);
        if (during) {
            during();
        }
    }
};

TEST(WeakObserverList, CallsLiveObserversInOrderUnlockedAndPurgesExpiredOnes) {
    std::vector<std::string> calls;
    WeakObserverList<Listener> list;
    auto a = std::make_shared<Listener>(Listener{&calls, "a", {}});
    auto b = std::make_shared<Listener>(Listener{&calls, "b", {}});
    auto c = std::make_shared<Listener>(Listener{&calls, "c", {}});
    list.add(a);
    list.add(b);
    list.add(a);  // listed once
    list.add(c);
    b.reset();
    // An observer that changes the list from inside its call must not deadlock.
    a->during = [&] { list.remove(c.get()); };
    // The observers to call are settled before the first call, so c is still reached although a
    // has just removed it. The removal shows in the second round.
    list.notify([](Listener& l) { l.onEvent(); });
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"})) << "the call under way still reaches c";
    calls.clear();
    list.notify([](Listener& l) { l.onEvent(); });
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    // Only a is left: b had expired and was purged, and c was removed.
    EXPECT_EQ(list.size(), 1u);
}

TEST(GuardedSharedPtr, ReplacedValueIsReleasedOutsideTheLock) {
    struct Node {
        GuardedSharedPtr<Node>* cell = nullptr;
        int value = 0;
        std::shared_ptr<Node>* seenByDestructor = nullptr;
        ~Node() {
            if (seenByDestructor) {
                *seenByDestructor = cell->load();  // would deadlock if released under the lock
            }
        }
    };
    GuardedSharedPtr<Node> cell;
    EXPECT_FALSE(cell);
    std::shared_ptr<Node> seen;
    auto make = [&](int value, std::shared_ptr<Node>* seenByDestructor) {
        auto node = std::make_shared<Node>();
        node->cell = &cell;
        node->value = value;
        node->seenByDestructor = seenByDestructor;
        return node;
    };
    cell.store(make(1, &seen));
    auto second = make(2, nullptr);
    // The cell held the last reference to node 1, so its destructor runs within this call and must
    // already find node 2 in the cell.
    cell.store(second);
    EXPECT_EQ(seen, second) << "the old value went after the new one was in place";
    seen.reset();
    // The old value is handed to the caller instead of being released, and the cell is left empty.
    auto old = cell.exchange(nullptr);
    EXPECT_EQ(old->value, 2);
    EXPECT_FALSE(cell);
}

}  // namespace
}  // namespace vyn
