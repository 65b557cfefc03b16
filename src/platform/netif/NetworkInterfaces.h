#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The machine's network adapters and a notification when their addresses or links change.
namespace vyn::netif {

struct NetworkAdapter {
    unsigned int index = 0;
    std::string name;
    std::string description;
    /// Administratively up and with a carrier (IFF_UP and IFF_RUNNING).
    bool up = false;
    bool loopback = false;
    /// IPv4 dotted and IPv6 texts, without zone.
    std::vector<std::string> unicastAddresses;
    /// Linux keeps name servers per system, not per adapter: always empty here.
    std::vector<std::string> dnsServers;
};

/// Every adapter, ordered by interface index; addresses in the kernel's order. Empty when the list cannot be read.
std::vector<NetworkAdapter> listAdapters();

/// Waits for changes of addresses and links. A message that changes nothing a caller could see (an address's lifetime
/// being refreshed, a link message with the same state) is swallowed. wait() and stop() may be called from different
/// threads.
class AddressChangeSource {
public:
    enum class WaitResult { CHANGED, STOPPED, FAILED };

    virtual ~AddressChangeSource() = default;
    /// Blocks until a change, stop() or a failure.
    virtual WaitResult wait() = 0;
    /// Makes the current and every later wait() answer STOPPED.
    virtual void stop() = 0;
};

/// Opens a source over rtnetlink: changes from this moment on are seen, even before the first wait(). Null when the
/// socket cannot be opened.
std::unique_ptr<AddressChangeSource> openAddressChangeSource();

/// Replaces the sources that openAddressChangeSource hands out and the list that listAdapters reads, so that tests
/// are not disturbed by the machine's own network. Empty functions restore the system's.
void setAddressChangeSourceFactoryForTesting(std::function<std::unique_ptr<AddressChangeSource>()> factory);
void setAdapterListForTesting(std::function<std::vector<NetworkAdapter>()> list);

}  // namespace vyn::netif
