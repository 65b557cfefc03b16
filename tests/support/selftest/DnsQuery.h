#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyn::test {

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeSrv = 33;

/// Sends one query for `name` of `type` over UDP to the name server at the numeric IPv4 `address` and `port`; answers
/// its response, or nothing when none came within `wait` or the port is closed. On a busy machine the query's port may
/// have been another socket's a moment ago, and that socket's late answers may still arrive: only a response from the
/// name server, with this query's identifier, counts.
inline std::vector<std::uint8_t> askDns(const std::string& address, unsigned short port, const std::string& name,
                                        std::uint16_t type, std::chrono::milliseconds wait) {
    static std::atomic<std::uint16_t> nextId{0x1234};
    const std::uint16_t id = nextId++;
    std::vector<std::uint8_t> query{
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::size_t start = 0; start < name.size();) {
        const auto end = std::min(name.find('.', start), name.size());
        query.push_back(static_cast<std::uint8_t>(end - start));
        query.insert(query.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(end));
        start = end + 1;
    }
    query.insert(query.end(), {0, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1});
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &server.sin_addr);
    // Connected, so that datagrams from anyone else never reach it.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<std::uint8_t> reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
        send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
        const auto end = std::chrono::steady_clock::now() + wait;
        std::vector<std::uint8_t> buffer(1024);
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            pollfd pfd{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
            if (poll(&pfd, 1, static_cast<int>(left.count()) + 1) != 1) {
                break;
            }
            const auto received = recv(fd, buffer.data(), buffer.size(), 0);
            if (received < 0) {
                break;  // refused: nothing listens there
            }
            if (received >= 12 && buffer[0] == query[0] && buffer[1] == query[1] && (buffer[2] & 0x80) != 0) {
                reply.assign(buffer.begin(), buffer.begin() + received);
                break;
            }
        }
    }
    close(fd);
    return reply;
}

}  // namespace vyn::test
