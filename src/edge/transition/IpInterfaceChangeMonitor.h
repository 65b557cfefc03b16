#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vyn/framework/Thread.h"

namespace vyn::netif {
class AddressChangeSource;
}

namespace vyn::edge {

class EdgeTransitionDetectionController;

/// The local addresses in the order the adapters list them; equal only in the same order.
class IpInterfaceChangeLocalAddress {
public:
    void addLocalIPAddress(const std::string& address) { addresses_.push_back(address); }
    bool empty() const { return addresses_.empty(); }
    bool operator==(const IpInterfaceChangeLocalAddress& other) const { return addresses_ == other.addresses_; }

private:
    std::vector<std::string> addresses_;
};

/// Tells edge detection that the machine's IP configuration changed. One thread waits for address and link changes;
/// after each it reads and logs the adapters and queues on the controller an interface-changed event that the
/// controller handles after 300 ms, or, when no address is left, an all-interfaces-down event.
///
/// The controller, which owns the monitor, must outlive it. stop returns without waiting; destruction signals the
/// thread, if that was not done, and joins it.
class IpInterfaceChangeMonitor {
public:
    /// Takes and logs the first snapshot of the addresses; no thread runs yet. `controller` may be null.
    explicit IpInterfaceChangeMonitor(EdgeTransitionDetectionController* controller);
    ~IpInterfaceChangeMonitor();
    IpInterfaceChangeMonitor(const IpInterfaceChangeMonitor&) = delete;
    IpInterfaceChangeMonitor& operator=(const IpInterfaceChangeMonitor&) = delete;

    /// Changes from the moment it returns are seen. A stopped monitor does not start again.
    void start();
    void stop();
    /// True until the first change is handled; then whether the last change altered the addresses.
    bool isIpAddressChanged() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vyn::edge
