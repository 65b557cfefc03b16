/*
 * Serves loopback clients from a single thread that owns all connection state, so no lock is
 * needed. The constructor has the socket listening before it starts the thread, and a client may
 * therefore connect as soon as the object exists. The loop hands new connections to `acceptAll`
 * and readable or writable ones to `serve`, which gathers input, queues one prepared answer for
 * each complete request head and writes what the socket takes. Destruction wakes the loop through
 * an eventfd, joins the thread and only then closes what is left.
 */
#pragma once

// A loopback HTTP/1.1 server for benchmarks: one thread, epoll, keep-alive, every GET answered at once with the same
// body, so that what is measured is the client. A path that begins with "/stall" is read and never answered.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyn::bench {

class BenchHttpServer {
public:
    explicit BenchHttpServer(const std::string& body)
        : answer_("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left 0, so the system picks a free one at bind, and `getsockname` writes it
        // back into `address` for `url` to use.
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1024) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        watch(listener_, EPOLLIN);
        watch(wake_, EPOLLIN);
        thread_ = std::thread([this] { loop(); });
    }

    ~BenchHttpServer() {
        stopping_ = true;
        const std::uint64_t one = 1;
        // The loop waits without a timeout, so without this write an idle server would never see
        // `stopping_` and the join would hang.
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
        // The thread is gone, so the map may be read here. The descriptors are closed directly,
        // because the member `close` erases from the map being walked.
        for (const auto& [fd, connection] : connections_) {
            ::close(fd);
        }
        ::close(listener_);
        ::close(wake_);
        ::close(epoll_);
    }

    BenchHttpServer(const BenchHttpServer&) = delete;
    BenchHttpServer& operator=(const BenchHttpServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    struct Connection {
        std::string in;
        std::string out;
    };

    void watch(int fd, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }

    void loop() {
        epoll_event events[256];
        while (!stopping_) {
            const int count = ::epoll_wait(epoll_, events, 256, -1);
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listener_) {
                    acceptAll();
                } else if (fd != wake_) {
                    serve(fd);
                }
            }
        }
    }

    void acceptAll() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            connections_[fd];
            // Edge-triggered: an event tells of a change, not of a lasting state. `serve` must
            // therefore read until nothing is left, and a client that is slow to read brings it
            // back through EPOLLOUT.
            watch(fd, EPOLLIN | EPOLLOUT | EPOLLET);
        }
    }

    void serve(int fd) {
        auto found = connections_.find(fd);
        if (found == connections_.end()) {
            return;
        }
        Connection& connection = found->second;
        char buffer[16384];
        for (;;) {
            const ssize_t read = ::read(fd, buffer, sizeof buffer);
            if (read > 0) {
                connection.in.append(buffer, static_cast<std::size_t>(read));
                continue;
            }
            if (read == 0) {
                close(fd);
                return;
            }
            break;
        }
        // A head may arrive in pieces or several at once: an incomplete one stays in `in` for the
        // next event, and complete ones are answered in order.
        for (std::size_t end; (end = connection.in.find("\r\n\r\n")) != std::string::npos;) {
            // Only the request line counts. In "GET /stall HTTP/1.1" the match is at 3 and the
            // line ends at 19, so the request stalls; without a match `find` gives npos, which is
            // never smaller.
            const bool stall = connection.in.find(" /stall") < connection.in.find("\r\n");
            connection.in.erase(0, end + 4);
            if (!stall) {
                connection.out += answer_;
            }
        }
        while (!connection.out.empty()) {
            const ssize_t written = ::write(fd, connection.out.data(), connection.out.size());
            // The socket's buffer is full; the rest stays in `out` until EPOLLOUT calls `serve`
            // again.
            if (written <= 0) {
                break;
            }
            connection.out.erase(0, static_cast<std::size_t>(written));
        }
    }

    void close(int fd) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        // Destroys the `Connection`, so `serve` must return straight after calling this and not
        // touch its reference again.
        connections_.erase(fd);
    }

    const std::string answer_;
    int listener_ = -1;
    int epoll_ = -1;
    int wake_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::unordered_map<int, Connection> connections_;  // server thread only, until joined
    std::thread thread_;
};

}  // namespace vyn::bench
