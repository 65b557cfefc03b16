#include "platform/netif/NetworkInterfaces.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/util/FileDescriptor.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::netif {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netif");

struct Overrides {
    Mutex mutex;
    std::function<std::unique_ptr<AddressChangeSource>()> factory VYN_GUARDED_BY(mutex);
    std::function<std::vector<NetworkAdapter>()> list VYN_GUARDED_BY(mutex);
};

Overrides& overrides() {
    static auto* instance = new Overrides;
    return *instance;
}

const char* describe(unsigned short hardwareType) {
    switch (hardwareType) {
        case ARPHRD_ETHER:
            return "Ethernet";
        case ARPHRD_LOOPBACK:
            return "Software Loopback Interface";
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_RADIOTAP:
            return "Wireless";
        case ARPHRD_NONE:
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
            return "Tunnel";
        case ARPHRD_PPP:
            return "Point-to-Point";
        default:
            return "Network adapter";
    }
}

std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

std::vector<NetworkAdapter> readSystemAdapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        VYN_LOG_ERROR(kLogger) << "Unable to list the network adapters, errno " << errno;
        return {};
    }
    std::map<unsigned int, NetworkAdapter> adapters;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const unsigned int index = if_nametoindex(entry->ifa_name);
        if (index == 0) {
            continue;
        }
        NetworkAdapter& adapter = adapters[index];
        adapter.index = index;
        adapter.name = entry->ifa_name;
        adapter.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        adapter.loopback = entry->ifa_flags & IFF_LOOPBACK;
        if (!entry->ifa_addr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            adapter.description = describe(reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_hatype);
        } else if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6) {
            adapter.unicastAddresses.push_back(addressText(entry->ifa_addr));
        }
    }
    freeifaddrs(list);
    std::vector<NetworkAdapter> result;
    for (auto& [index, adapter] : adapters) {
        if (adapter.description.empty()) {
            adapter.description = adapter.loopback ? describe(ARPHRD_LOOPBACK) : describe(0);
        }
        result.push_back(std::move(adapter));
    }
    return result;
}

/// What a change notification is about: which links are up and which addresses they carry.
using Snapshot = std::vector<std::tuple<unsigned int, bool, std::vector<std::string>>>;

Snapshot snapshotOf(const std::vector<NetworkAdapter>& adapters) {
    Snapshot snapshot;
    for (const auto& adapter : adapters) {
        auto addresses = adapter.unicastAddresses;
        std::sort(addresses.begin(), addresses.end());
        snapshot.emplace_back(adapter.index, adapter.up, std::move(addresses));
    }
    return snapshot;
}

class NetlinkSource final : public AddressChangeSource {
public:
    NetlinkSource(int socket, int stop) : socket_(socket), stop_(stop), snapshot_(snapshotOf(listAdapters())) {}

    WaitResult wait() override {
        for (;;) {
            pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {socket_.get(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                VYN_LOG_ERROR(kLogger) << "Unable to wait for address changes, errno " << errno;
                return WaitResult::FAILED;
            }
            if (fds[0].revents) {
                return WaitResult::STOPPED;
            }
            bool overrun = false;
            if (!drain(overrun)) {
                return WaitResult::FAILED;
            }
            // Messages tell that something moved; the adapters themselves tell whether it matters.
            Snapshot now = snapshotOf(listAdapters());
            if (overrun || now != snapshot_) {
                snapshot_ = std::move(now);
                return WaitResult::CHANGED;
            }
        }
    }

    void stop() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stop_.get(), &one, sizeof one);
    }

private:
    // Reads every message waiting. A lost message (ENOBUFS) is a change we cannot see the details of.
    bool drain(bool& overrun) {
        char buffer[16384];
        for (;;) {
            const ssize_t got = recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got >= 0) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return true;
            }
            if (errno == ENOBUFS) {
                overrun = true;
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            VYN_LOG_ERROR(kLogger) << "Unable to read address changes, errno " << errno;
            return false;
        }
    }

    FileDescriptor socket_;
    FileDescriptor stop_;
    Snapshot snapshot_;  // the wait()ing thread's alone
};

}  // namespace

std::vector<NetworkAdapter> listAdapters() {
    {
        auto& o = overrides();
        ScopedLock lock(o.mutex);
        if (o.list) {
            return o.list();
        }
    }
    return readSystemAdapters();
}

std::unique_ptr<AddressChangeSource> openAddressChangeSource() {
    {
        auto& o = overrides();
        ScopedLock lock(o.mutex);
        if (o.factory) {
            auto factory = o.factory;
            lock.unlock();
            return factory();
        }
    }
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) {
        VYN_LOG_ERROR(kLogger) << "Unable to open a routing socket, errno " << errno;
        return nullptr;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        VYN_LOG_ERROR(kLogger) << "Unable to listen for address changes, errno " << errno;
        close(socket);
        return nullptr;
    }
    const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        close(socket);
        return nullptr;
    }
    return std::make_unique<NetlinkSource>(socket, stop);
}

void setAddressChangeSourceFactoryForTesting(std::function<std::unique_ptr<AddressChangeSource>()> factory) {
    auto& o = overrides();
    ScopedLock lock(o.mutex);
    o.factory = std::move(factory);
}

void setAdapterListForTesting(std::function<std::vector<NetworkAdapter>()> list) {
    auto& o = overrides();
    ScopedLock lock(o.mutex);
    o.list = std::move(list);
}

}  // namespace vyn::netif
