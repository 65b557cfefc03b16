/*
 * Turns notices of address changes into events for the edge controller. The constructor takes a
 * first snapshot of the addresses, start opens the change source and then the thread, and run
 * loops on the source's wait until that is stopped or fails. When there is a controller, a change
 * is compared with the last snapshot under the mutex, which also guards the flag that other
 * threads read, and an event is queued whether or not the addresses differ. Impl holds all the
 * state; the outer class forwards to it and, on destruction, stops before it joins.
 */
#include "edge/transition/IpInterfaceChangeMonitor.h"

#include <atomic>
#include <sstream>

#include "platform/logger/Log.h"
#include "platform/netif/NetworkInterfaces.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

// Only the interface-changed event gets this delay; the all-down event is queued as the controller
// created it.
constexpr unsigned int kSettleMilliseconds = 300;

// An IPv6 text has at least two colons, a dotted IPv4 text none.
bool isIpv6Text(const std::string& address) {
    return address.find(':') != std::string::npos;
}

/// Logs every adapter, and collects the addresses of those that are up and not loopback.
void StoreAndLogNetworkInterfaceInfo(IpInterfaceChangeLocalAddress& addresses) {
    std::ostringstream text;
    text << "Network interfaces:" << std::endl;
    for (const netif::NetworkAdapter& adapter : netif::listAdapters()) {
        text << "'" << adapter.name << "', '" << adapter.description << "'" << std::endl;
        if (!adapter.up || adapter.loopback) {
            continue;
        }
        std::ostringstream line;
        bool first = true;
        // Starts the adapter's first item with two spaces and each later one with a comma. It also
        // clears first, so an adapter without items adds no empty line.
        auto entry = [&]() -> std::ostringstream& {
            line << (first ? "  " : ", ");
            first = false;
            return line;
        };
        for (const std::string& address : adapter.unicastAddresses) {
            // IPv6 addresses can name the machine for good, so they are never logged.
            entry() << "Unicast " << (isIpv6Text(address) ? std::string("(IPv6 address)") : vyn::log::pii(address));
            // Stored in full even where the log hides it, since snapshots are compared by these
            // texts.
            addresses.addLocalIPAddress(address);
        }
        // Name servers are logged but not stored, so a change in them alone counts as unchanged
        // addresses.
        for (const std::string& server : adapter.dnsServers) {
            entry() << "DNS nameserver "
                    << (isIpv6Text(server) ? std::string("(IPv6 address)") : vyn::log::pii(server));
        }
        if (!first) {
            text << line.str() << std::endl;
        }
    }
    VYN_LOG_INFO(kLogger) << text.str();
}

}  // namespace

class IpInterfaceChangeMonitor::Impl : public Runnable {
public:
    explicit Impl(EdgeTransitionDetectionController* controller) : controller_(controller) {
        StoreAndLogNetworkInterfaceInfo(addresses_);
    }

    void start() {
        // Opened before the thread starts, because run uses the source without checking it; if
        // this fails, no thread starts.
        source_ = netif::openAddressChangeSource();
        if (!source_) {
            VYN_LOG_ERROR(kLogger) << "Unexpected error from NotifyAddrChange().";
            return;
        }
        if (stopped_) {
            return;  // a stopped monitor stays stopped
        }
        thread_.start(this);
    }

    void stop() {
        stopped_ = true;
        if (source_) {
            source_->stop();
        }
    }

    void join() { thread_.join(); }

    bool isIpAddressChanged() const {
        ScopedLock lock(mutex_);
        return changed_;
    }

    void run() override {
        for (;;) {
            const netif::AddressChangeSource::WaitResult result = source_->wait();
            if (result == netif::AddressChangeSource::WaitResult::STOPPED) {
                VYN_LOG_DEBUG(kLogger)
                    << "WaitForMultipleObjects() returned WAIT_OBJECT_0, so will quit loop in monitor thread";
                break;
            }
            // A failure ends monitoring for good: no later change is reported, and the changed
            // flag keeps its last value.
            if (result == netif::AddressChangeSource::WaitResult::FAILED) {
                VYN_LOG_ERROR(kLogger) << "Unexpected error from NotifyAddrChange().";
                break;
            }
            handleChange();
        }
        VYN_LOG_DEBUG(kLogger) << "Monitor exited run loop.";
    }

private:
    void handleChange() {
        IpInterfaceChangeLocalAddress current;
        StoreAndLogNetworkInterfaceInfo(current);
        // Without a controller the change is only logged; the stored snapshot and the flag stay as
        // they were.
        if (!controller_) {
            VYN_LOG_DEBUG(kLogger) << "WaitForMultipleObjects() returned WAIT_OBJECT_0 + 1"
                                   << "but not sending event because no controller is configured.";
            return;
        }
        VYN_LOG_DEBUG(kLogger) << "WaitForMultipleObjects() returned WAIT_OBJECT_0 + 1, "
                               << "so will send event to EdgeTransitionDetectionController.";
        // Read before the move below, which may leave current empty and make an ordinary change
        // look like the loss of every address.
        const bool none = current.empty();
        {
            // The flag is settled before the event is queued, so a controller that asks while
            // handling it sees this change or a later one. Going from A to A, B sets it to true; a
            // second notice with the same list sets it back to false. The lock ends before
            // enqueue, so the controller's locks are not taken under it.
            ScopedLock lock(mutex_);
            if (current == addresses_) {
                VYN_LOG_WARNING(kLogger) << "WaitForMultipleObjects() returned WAIT_OBJECT_0 + 1, "
                                         << "Address has not changed.";
                changed_ = false;
            } else {
                changed_ = true;
                addresses_ = std::move(current);
            }
        }
        if (none) {
            controller_->enqueue(controller_->createAllIpInterfaceDownEvent());
            return;
        }
        auto* event = controller_->createIpInterfaceChangedEvent();
        // Set before enqueue, as the controller's thread may take the event as soon as it is
        // queued.
        event->delay = kSettleMilliseconds;
        controller_->enqueue(event);
    }

    EdgeTransitionDetectionController* const controller_;
    Thread thread_;
    // The thread waits on this. Members are destroyed in reverse order, this one ahead of thread_,
    // so the join must come before Impl is destroyed.
    std::unique_ptr<netif::AddressChangeSource> source_;
    std::atomic<bool> stopped_{false};
    mutable Mutex mutex_;
    IpInterfaceChangeLocalAddress addresses_ VYN_GUARDED_BY(mutex_);
    bool changed_ VYN_GUARDED_BY(mutex_) = true;
};

IpInterfaceChangeMonitor::IpInterfaceChangeMonitor(EdgeTransitionDetectionController* controller)
    : impl_(std::make_unique<Impl>(controller)) {}

IpInterfaceChangeMonitor::~IpInterfaceChangeMonitor() {
    // An owner that forgot to stop would otherwise wait here for ever.
    impl_->stop();
    impl_->join();
}

void IpInterfaceChangeMonitor::start() {
    VYN_LOG_INFO(kLogger) << "Starting IpInterfaceChangeMonitor";
    impl_->start();
}

void IpInterfaceChangeMonitor::stop() {
    VYN_LOG_INFO(kLogger) << "Stopping IpInterfaceChangeMonitor";
    impl_->stop();
}

bool IpInterfaceChangeMonitor::isIpAddressChanged() const {
    return impl_->isIpAddressChanged();
}

}  // namespace vyn::edge
