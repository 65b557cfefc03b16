#include "platform/dnsutils/AresQuery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <ares.h>
#include <ares_nameser.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/util/CHandle.h"

namespace vyn::dns {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Channel = CHandle<ares_channeldata, ares_destroy>;
using ServerList = CHandle<ares_addr_port_node, ares_free_data>;

// Three tries of 0.5 s, 1 s and 2 s for one server; the deadline ends the last early. With more servers or search
// domains the deadline still holds the whole query to about 2 s. The deadline is on the machine's steady clock, not
// the framework's: the resolver times its tries on that clock, and a test that stands the framework's clock still
// must not stand a query still with it.
constexpr auto kDeadline = std::chrono::seconds(2);
constexpr int kFirstTryTimeoutMs = 500;
constexpr int kTries = 3;

void initialiseLibraryOnce() {
    static const int status = ares_library_init(ARES_LIB_INIT_ALL);
    static_cast<void>(status);
}

struct Pending {
    bool done = false;
    int status = ARES_ECANCELLED;
    std::vector<std::uint8_t> message;
};

void onReply(void* argument, int status, int /*timeouts*/, unsigned char* reply, int length) noexcept {
    auto& pending = *static_cast<Pending*>(argument);
    pending.done = true;
    pending.status = status;
    if (status == ARES_SUCCESS && reply != nullptr && length > 0) {
        try {
            pending.message.assign(reply, reply + length);
        } catch (...) {
            pending.status = ARES_ENOMEM;
        }
    }
}

int useHostNameServers(ares_channel channel, const DnsSettings& settings) {
    std::vector<ares_addr_port_node> nodes(settings.nameServers.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto& node = nodes[i];
        const char* text = settings.nameServers[i].c_str();
        if (inet_pton(AF_INET, text, &node.addr.addr4) == 1) {
            node.family = AF_INET;
        } else if (inet_pton(AF_INET6, text, &node.addr.addr6) == 1) {
            node.family = AF_INET6;
        } else {
            return ARES_EBADSTR;
        }
        node.udp_port = node.tcp_port = settings.port;
        node.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    return ares_set_servers_ports(channel, nodes.data());
}

int openChannel(const ResolverConfiguration& configuration, Channel& channel) {
    ares_options options{};
    int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
    options.timeout = kFirstTryTimeoutMs;
    options.tries = kTries;
    std::string resolvConf = configuration.resolvConf;
    if (!resolvConf.empty()) {
        mask |= ARES_OPT_RESOLVCONF;
        options.resolvconf_path = resolvConf.data();
    }
    if (configuration.settings.port != 0) {
        mask |= ARES_OPT_UDP_PORT | ARES_OPT_TCP_PORT;
        options.udp_port = options.tcp_port = configuration.settings.port;
    }
    ares_channel raw = nullptr;
    if (int status = ares_init_options(&raw, &options, mask); status != ARES_SUCCESS) {
        return status;
    }
    channel.reset(raw);
    return configuration.settings.nameServers.empty() ? ARES_SUCCESS
                                                      : useHostNameServers(channel.get(), configuration.settings);
}

int pollTimeoutMs(ares_channel channel, SteadyClock::time_point deadline) {
    // Never negative: poll would read a negative time-out as "wait for ever".
    const auto left = std::max(std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now()),
                               std::chrono::microseconds{0});
    timeval limit{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    timeval next{};
    const timeval* wait = ares_timeout(channel, &limit, &next);
    return static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
}

/// Drives the channel's sockets until the reply has come or the deadline has passed; then the query is cancelled,
/// which completes it with ARES_ECANCELLED.
void awaitReply(ares_channel channel, const Pending& pending) {
    const auto deadline = SteadyClock::now() + kDeadline;
    while (!pending.done) {
        if (SteadyClock::now() >= deadline) {
            ares_cancel(channel);
            return;
        }
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        nfds_t count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            const short events = static_cast<short>((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                                                    (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0));
            if (events != 0) {
                fds[count++] = {sockets[i], events, 0};
            }
        }
        const int ready = poll(fds, count, pollTimeoutMs(channel, deadline));
        if (ready < 0 && errno != EINTR) {
            ares_cancel(channel);
            return;
        }
        if (ready <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // lets the try time-outs expire
            continue;
        }
        for (nfds_t i = 0; i < count && !pending.done; ++i) {
            const auto revents = fds[i].revents;
            if (revents != 0) {
                ares_process_fd(channel, (revents & (POLLIN | POLLERR | POLLHUP)) ? fds[i].fd : ARES_SOCKET_BAD,
                                (revents & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD);
            }
        }
    }
}

bool isUnreachable(int error) {
    return error == ENETUNREACH || error == EHOSTUNREACH || error == ENETDOWN || error == EADDRNOTAVAIL;
}

/// True when the machine has no route to any of the channel's servers. A refused query looks the same to the
/// resolver whether the port was closed or the network was missing; a connect of a datagram socket, which sends
/// nothing, tells them apart.
bool noServerReachable(ares_channel channel) {
    ares_addr_port_node* head = nullptr;
    if (ares_get_servers_ports(channel, &head) != ARES_SUCCESS || head == nullptr) {
        return false;
    }
    ServerList servers(head);
    for (auto* node = head; node != nullptr; node = node->next) {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (node->family == AF_INET) {
            auto& in = reinterpret_cast<sockaddr_in&>(address);
            in.sin_family = AF_INET;
            in.sin_port = htons(53);
            std::memcpy(&in.sin_addr, &node->addr.addr4, sizeof in.sin_addr);
            length = sizeof in;
        } else {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(53);
            std::memcpy(&in6.sin6_addr, &node->addr.addr6, sizeof in6.sin6_addr);
            length = sizeof in6;
        }
        const int fd = socket(node->family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        const bool unreachable =
            connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 && isUnreachable(errno);
        close(fd);
        if (!unreachable) {
            return false;
        }
    }
    return true;
}

DnsQueryResult::Result resultOf(int status, ares_channel channel) {
    switch (status) {
        case ARES_SUCCESS:
            return DnsQueryResult::SUCCESS;
        case ARES_ENODATA:
            return DnsQueryResult::NO_RECORDS;
        case ARES_ENOTFOUND:
            return DnsQueryResult::NO_SUCH_DOMAIN;
        case ARES_ETIMEOUT:
        case ARES_ECANCELLED:
            return DnsQueryResult::TIMEOUT;
        case ARES_EREFUSED:
            return DnsQueryResult::QUERY_REFUSED;
        case ARES_ECONNREFUSED:
            return noServerReachable(channel) ? DnsQueryResult::NO_NETWORK : DnsQueryResult::QUERY_REFUSED;
        case ARES_ESERVFAIL:
        case ARES_EFORMERR:
        case ARES_ENOTIMP:
        case ARES_EBADRESP:
            return DnsQueryResult::SERVER_FAILURE;
        case ARES_EBADNAME:
        case ARES_EBADSTR:
            return DnsQueryResult::INVALID_NAME;
        default:
            return DnsQueryResult::FAILURE;
    }
}

}  // namespace

DnsAnswer queryDns(const std::string& name, int type, const ResolverConfiguration& configuration) {
    initialiseLibraryOnce();
    Pending pending;  // outlives the channel, whose destruction may still complete the query
    Channel channel;
    if (int status = openChannel(configuration, channel); status != ARES_SUCCESS) {
        return {DnsQueryResult::FAILURE, {}};
    }
    ares_search(channel.get(), name.c_str(), ns_c_in, type, onReply, &pending);
    awaitReply(channel.get(), pending);
    return {resultOf(pending.status, channel.get()), std::move(pending.message)};
}

}  // namespace vyn::dns
