#include "support/SilentNameServer.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyn::test {

namespace {

sockaddr_in loopback(unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundSocket(int type, unsigned short port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    auto address = loopback(port);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

unsigned short portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

SilentNameServer::SilentNameServer() : SilentNameServer(0) {}

SilentNameServer::SilentNameServer(unsigned short port) {
    // Port 0: the system picks a free UDP port, which TCP may not have free, so try again until both are bound.
    for (int attempt = 0; attempt < 50 && tcp_ < 0; ++attempt) {
        if (udp_ >= 0) {
            close(udp_);
        }
        udp_ = boundSocket(SOCK_DGRAM, port);
        if (udp_ >= 0) {
            port_ = portOf(udp_);
            tcp_ = boundSocket(SOCK_STREAM, port_);
        }
    }
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (tcp_ < 0 || wake_ < 0 || listen(tcp_, 16) != 0) {
        throw std::runtime_error("cannot open the silent name server's sockets");
    }
    thread_ = std::thread([this] { serve(); });
}

SilentNameServer::~SilentNameServer() {
    const std::uint64_t one = 1;
    static_cast<void>(write(wake_, &one, sizeof one));
    thread_.join();
    close(udp_);
    close(tcp_);
    close(wake_);
}

void SilentNameServer::serve() {
    std::vector<int> connections;  // held open and read, never answered
    while (true) {
        std::vector<pollfd> fds{{wake_, POLLIN, 0}, {udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
        for (int fd : connections) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            break;
        }
        char buffer[4096];
        if (fds[1].revents & POLLIN) {
            while (recv(udp_, buffer, sizeof buffer, 0) >= 0) {
                ++queries_;
            }
        }
        if (fds[2].revents & POLLIN) {
            for (int fd; (fd = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                connections.push_back(fd);
                ++queries_;
            }
        }
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const auto received = recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (received == 0 || (received < 0 && errno != EAGAIN)) {
                close(fds[i].fd);
                std::erase(connections, fds[i].fd);
            }
        }
    }
    for (int fd : connections) {
        close(fd);
    }
}

}  // namespace vyn::test
