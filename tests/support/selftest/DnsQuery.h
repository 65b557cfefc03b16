#pragma once

#include <algorithm>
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
/// the reply, or nothing when none came within `wait`.
inline std::vector<std::uint8_t> askDns(const std::string& address, unsigned short port, const std::string& name,
                                        std::uint16_t type, std::chrono::milliseconds wait) {
    std::vector<std::uint8_t> query{0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::size_t start = 0; start < name.size();) {
        const auto end = std::min(name.find('.', start), name.size());
        query.push_back(static_cast<std::uint8_t>(end - start));
        query.insert(query.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(end));
        start = end + 1;
    }
    query.insert(query.end(), {0, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1});
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &server.sin_addr);
    sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    pollfd pfd{fd, POLLIN, 0};
    std::vector<std::uint8_t> reply(1024);
    const auto received =
        poll(&pfd, 1, static_cast<int>(wait.count())) == 1 ? recv(fd, reply.data(), reply.size(), 0) : -1;
    close(fd);
    reply.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    return reply;
}

}  // namespace vyn::test
