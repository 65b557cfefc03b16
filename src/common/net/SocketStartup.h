#pragma once

#include <cstdint>

/// The process's use of the socket layer. POSIX sockets need no start-up, so this only keeps the count that a
/// start-up and clean-up pair must balance; a clean-up without a start-up fails as it would where sockets must be
/// started.
namespace vyn::common::net {

/// The socket interface version that a start-up reports: 2.2, low byte major and high byte minor.
inline constexpr std::uint16_t kSocketVersion = 0x0202;

struct SocketStartupResult {
    int error = 0;              ///< 0 on success
    std::uint16_t version = 0;  ///< the version available, valid on success
};

/// Registers one user of the socket layer. Safe on any thread.
SocketStartupResult startSockets(std::uint16_t requestedVersion);

/// Releases one user; returns false (with `error` set) when there is none to release. Safe on any thread.
bool cleanupSockets(int& error);

/// Users registered and not yet released.
int socketUsers();

}  // namespace vyn::common::net
