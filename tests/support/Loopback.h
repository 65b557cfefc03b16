#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vyn::test {

/// Owns one file descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

/// A TCP port on 127.0.0.1 that was free a moment ago, for programs that cannot be told to take port 0. Whoever binds
/// it must cope with losing the race and ask again.
int freeLoopbackPort();

/// Keeps 127.0.0.1:`port` for a server of ours while it is away: a socket bound there, not listening, so that
/// connections are refused and no other program's bind or connect is given the port; a server that comes back
/// where it was would otherwise share it with one that took it meanwhile. A ScriptedHttpServer can listen on the port
/// beside the holder, which is closed once it does. Throws std::system_error when the port cannot be held.
UniqueFd holdLoopbackPort(int port);

/// Connects to 127.0.0.1:`port`; throws std::system_error on failure.
UniqueFd connectLoopback(int port);

/// Connects to a numeric IPv4 or IPv6 address; answers an empty holder on failure.
UniqueFd connectNumeric(const std::string& address, int port);

/// Writes all of `bytes`; false when the peer went away.
bool sendAll(int fd, std::string_view bytes);

/// Reads until the blank line that ends an HTTP head. Answers the head with its final CRLFCRLF and leaves any bytes
/// read past it in `rest`; answers an empty string when the peer closed first.
std::string readHead(int fd, std::string& rest);

/// Reads until the peer closes or `limit` bytes arrived.
std::string readToEnd(int fd, std::size_t limit = 16 << 20);

/// Copies bytes both ways between two connected sockets until either side ends.
void relay(int a, int b);

/// Accepts connections on a free loopback port and serves each on a thread of its own. Destruction stops accepting,
/// shuts every open connection down (so that blocked reads return) and joins all threads; `serve` must return once
/// its socket is shut down.
class LoopbackAcceptor {
public:
    using Serve = std::function<void(int fd, std::size_t connectionIndex)>;

    explicit LoopbackAcceptor(Serve serve);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    int port() const { return port_; }
    std::size_t connectionCount() const { return connections_.load(); }

private:
    void acceptLoop();

    Serve serve_;
    int port_ = 0;  // before listener_, which sets it
    UniqueFd listener_;
    UniqueFd wakeup_;
    std::atomic<std::size_t> connections_{0};
    std::mutex mutex_;
    std::list<std::pair<int, std::thread>> workers_;  // guarded by mutex_; the fd is owned by its worker
    std::thread acceptor_;
};

}  // namespace vyn::test
