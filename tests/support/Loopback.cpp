#include "support/Loopback.h"

#include <cerrno>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyn::test {
namespace {

// Must directly follow the failed call, since another library call in between may overwrite errno.
[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds to port 0, so the kernel picks the port, which is then read back from the socket into
// `port`.
UniqueFd listenOnFreePort(int& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        throwErrno("socket");
    }
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    auto address = loopbackAddress(0);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 64) != 0) {
        throwErrno("bind");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Releasing `other` before resetting makes self-assignment harmless: the descriptor is taken out
// first, so nothing is closed and it is put back.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

int freeLoopbackPort() {
    int port = 0;
    // The returned holder is a temporary, so the listener is already closed when this statement
    // ends and the port is free to bind.
    listenOnFreePort(port);
    return port;
}

UniqueFd holdLoopbackPort(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        throwErrno("socket");
    }
    // The option that the scripted server's listener sets too: only sockets of this user that both set it share a
    // port, and a port held by one is never handed out to a bind or connect that asks for any port.
    const int on = 1;
    auto address = loopbackAddress(port);
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throwErrno("bind");
    }
    return fd;
}

UniqueFd connectLoopback(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        throwErrno("socket");
    }
    auto address = loopbackAddress(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throwErrno("connect");
    }
    return fd;
}

UniqueFd connectNumeric(const std::string& address, int port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        return {};
    }
    UniqueFd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        return {};
    }
    return fd;
}

// A send may take only part of the bytes, so the view shrinks by what was sent until it is empty.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string readHead(int fd, std::string& rest) {
    // Bytes left over from an earlier call come first, and they are searched before any read, so a
    // head already complete in `rest` is answered without blocking.
    std::string buffer = std::move(rest);
    rest.clear();
    char chunk[4096];
    for (;;) {
        if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
            // With "GET / HTTP/1.1", CRLFCRLF and "ab" in the buffer, the head keeps all four
            // terminator bytes and `rest` becomes "ab".
            rest = buffer.substr(end + 4);
            buffer.resize(end + 4);
            return buffer;
        }
        const auto got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string readToEnd(int fd, std::size_t limit) {
    std::string data;
    char chunk[4096];
    // The limit is checked only between reads, so the result can exceed it by up to 4095 bytes.
    while (data.size() < limit) {
        const auto got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        data.append(chunk, static_cast<std::size_t>(got));
    }
    return data;
}

void relay(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char chunk[16384];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors also set revents, so they reach the recv below, which then ends
            // the relay.
            if (fds[i].revents == 0) {
                continue;
            }
            const auto got = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            // Index 1 - i is the other socket. The end of one direction ends both, and neither
            // descriptor is closed here.
            if (got <= 0 || !sendAll(fds[1 - i].fd, {chunk, static_cast<std::size_t>(got)})) {
                return;
            }
        }
    }
}

LoopbackAcceptor::LoopbackAcceptor(Serve serve)
    : serve_(std::move(serve)), listener_(listenOnFreePort(port_)), wakeup_(::eventfd(0, EFD_CLOEXEC)) {
    if (!wakeup_) {
        throwErrno("eventfd");
    }
    // Started last, once every member the loop uses is ready and nothing further in the
    // constructor can throw.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackAcceptor::~LoopbackAcceptor() {
    const uint64_t one = 1;
    (void)!::write(wakeup_.get(), &one, sizeof one);
    // After this join no new worker can be added, so the list below is complete.
    acceptor_.join();
    std::list<std::pair<int, std::thread>> workers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [fd, thread] : workers_) {
            if (fd >= 0) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        // Workers need the mutex to clear their entry, so joining under the lock would deadlock.
        // Swapping a list moves no nodes, so the entry references held by the workers stay valid.
        workers.swap(workers_);
    }
    for (auto& [fd, thread] : workers) {
        thread.join();
    }
}

void LoopbackAcceptor::acceptLoop() {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wakeup_.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // Checked before the listener, so a stop wins over connections still waiting to be
        // accepted.
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const auto index = connections_.fetch_add(1);
        // Held until the thread is stored in its entry; a worker that finishes at once waits for
        // this lock before it touches the entry.
        std::lock_guard lock(mutex_);
        auto& entry = workers_.emplace_back(fd, std::thread());
        entry.second = std::thread([this, &entry, fd, index] {
            try {
                serve_(fd, index);
            } catch (...) {
                // A script that throws loses its connection, not the test program.
            }
            {
                // Cleared before closing, so that shutting down at stop never reaches a reused descriptor.
                std::lock_guard lock(mutex_);
                entry.first = -1;
            }
            ::close(fd);
        });
    }
}

}  // namespace vyn::test
