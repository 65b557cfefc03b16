#include "platform/netif/NetworkInterfaces.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/NetworkNamespace.h"

namespace vyn::netif {
namespace {

using namespace std::chrono_literals;
using WaitResult = AddressChangeSource::WaitResult;

const NetworkAdapter* find(const std::vector<NetworkAdapter>& adapters, const std::string& name) {
    auto found = std::find_if(adapters.begin(), adapters.end(), [&](const auto& a) { return a.name == name; });
    return found == adapters.end() ? nullptr : &*found;
}

bool hasAddress(const std::string& interface, const std::string& address) {
    auto adapters = listAdapters();
    const auto* adapter = find(adapters, interface);
    return adapter && std::count(adapter->unicastAddresses.begin(), adapter->unicastAddresses.end(), address) > 0;
}

// Waits on another thread so that a hang shows as a failed deadline, not a stuck test.
WaitResult waitWithDeadline(AddressChangeSource& source) {
    auto result = std::async(std::launch::async, [&] { return source.wait(); });
    if (result.wait_for(20s) != std::future_status::ready) {
        source.stop();
        ADD_FAILURE() << "no change seen";
    }
    return result.get();
}

TEST(NetworkInterfaces, ListsAdaptersInIndexOrderWithTheirState) {
    VYN_IN_NETWORK_NAMESPACE();
    test::VethPair veth;
    ASSERT_TRUE(veth.addAddress("192.0.2.1/24"));
    ASSERT_TRUE(veth.addAddress("2001:db8::1/64"));
    auto adapters = listAdapters();
    ASSERT_TRUE(std::is_sorted(adapters.begin(), adapters.end(),
                               [](const auto& a, const auto& b) { return a.index < b.index; }));
    const auto* loopback = find(adapters, "lo");
    ASSERT_NE(loopback, nullptr);
    EXPECT_TRUE(loopback->loopback);
    const auto* end = find(adapters, veth.name());
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->up);
    EXPECT_FALSE(end->loopback);
    EXPECT_EQ(end->description, "Ethernet");
    EXPECT_TRUE(hasAddress(veth.name(), "192.0.2.1"));
    EXPECT_TRUE(hasAddress(veth.name(), "2001:db8::1"));
}

TEST(NetworkInterfaces, AddressesAndCarrierChangesAreSeenAndStopEndsTheWait) {
    VYN_IN_NETWORK_NAMESPACE();
    test::VethPair veth;
    auto source = openAddressChangeSource();
    ASSERT_NE(source, nullptr);

    // Opened before the change: it is not lost even though nobody waits yet.
    ASSERT_TRUE(veth.addAddress("198.51.100.7/24"));
    EXPECT_EQ(waitWithDeadline(*source), WaitResult::CHANGED);

    ASSERT_TRUE(veth.removeAddress("198.51.100.7/24"));
    EXPECT_EQ(waitWithDeadline(*source), WaitResult::CHANGED);

    // Losing the carrier removes no address; only the link tells.
    ASSERT_TRUE(veth.addAddress("198.51.100.8/24"));
    EXPECT_EQ(waitWithDeadline(*source), WaitResult::CHANGED);
    ASSERT_TRUE(test::NetworkNamespace::ip("link set " + veth.peer() + " down"));
    // The kernel may still have a message of the address's own to tell first (its prefix route, say): the carrier's
    // loss is one of the next few changes, not necessarily the first.
    for (int change = 0; change < 5 && find(listAdapters(), veth.name())->up; ++change) {
        ASSERT_EQ(waitWithDeadline(*source), WaitResult::CHANGED);
    }
    EXPECT_FALSE(find(listAdapters(), veth.name())->up);

    // A change still on its way may be told before the stop is seen; once the stop is written it wins.
    std::thread stopper([&] { source->stop(); });
    WaitResult result = WaitResult::CHANGED;
    for (int change = 0; change < 5 && result == WaitResult::CHANGED; ++change) {
        result = waitWithDeadline(*source);
    }
    stopper.join();
    EXPECT_EQ(result, WaitResult::STOPPED);
}

TEST(NetworkInterfaces, MessagesThatChangeNothingAreSwallowed) {
    VYN_IN_NETWORK_NAMESPACE();
    test::VethPair veth;
    ASSERT_TRUE(veth.addAddress("203.0.113.5/24"));
    auto source = openAddressChangeSource();
    ASSERT_NE(source, nullptr);
    auto waiting = std::async(std::launch::async, [&] { return source->wait(); });
    // Refreshing an address's lifetime sends a message but changes nothing: the wait goes on. (A slow machine can
    // only make this pass wrongly, never fail wrongly.)
    ASSERT_TRUE(test::NetworkNamespace::ip("addr change 203.0.113.5/24 dev " + veth.name() +
                                           " valid_lft 3000 preferred_lft 3000"));
    EXPECT_EQ(waiting.wait_for(1500ms), std::future_status::timeout);
    ASSERT_TRUE(veth.addAddress("203.0.113.6/24"));
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), WaitResult::CHANGED);
}

TEST(NetworkInterfaces, TestsCanReplaceTheSourceAndTheList) {
    setAdapterListForTesting([] {
        NetworkAdapter adapter;
        adapter.index = 7;
        adapter.name = "fake0";
        adapter.up = true;
        adapter.unicastAddresses = {"10.9.8.7"};
        return std::vector<NetworkAdapter>{adapter};
    });
    struct Fake : AddressChangeSource {
        WaitResult wait() override { return WaitResult::CHANGED; }
        void stop() override {}
    };
    setAddressChangeSourceFactoryForTesting([] { return std::make_unique<Fake>(); });
    EXPECT_EQ(openAddressChangeSource()->wait(), WaitResult::CHANGED);
    EXPECT_TRUE(hasAddress("fake0", "10.9.8.7"));
    setAdapterListForTesting({});
    setAddressChangeSourceFactoryForTesting({});
    EXPECT_FALSE(hasAddress("fake0", "10.9.8.7"));
}

}  // namespace
}  // namespace vyn::netif
