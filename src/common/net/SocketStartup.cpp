#include "common/net/SocketStartup.h"

#include <atomic>
#include <cerrno>

namespace vyn::common::net {
namespace {

std::atomic<int>& users() {
    static auto* count = new std::atomic<int>(0);
    return *count;
}

}  // namespace

SocketStartupResult startSockets(std::uint16_t requestedVersion) {
    if ((requestedVersion & 0xFF) < 2) {
        return {EINVAL, 0};
    }
    users().fetch_add(1, std::memory_order_relaxed);
    return {0, kSocketVersion};
}

bool cleanupSockets(int& error) {
    int current = users().load(std::memory_order_relaxed);
    do {
        if (current == 0) {
            error = EPERM;
            return false;
        }
    } while (!users().compare_exchange_weak(current, current - 1, std::memory_order_relaxed));
    error = 0;
    return true;
}

int socketUsers() {
    return users().load(std::memory_order_relaxed);
}

}  // namespace vyn::common::net
