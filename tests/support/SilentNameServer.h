#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace vyn::test {

/// A name server that reads every query, over UDP and TCP, and never answers: what a resolver sees when packets
/// are lost. It listens on 127.0.0.1 and a free port, and stops with its scope.
class SilentNameServer {
public:
    SilentNameServer();
    /// On a port of the caller's choosing, such as 53 inside a network namespace of the test's own, where a
    /// resolver configuration file, which holds no port, can name it.
    explicit SilentNameServer(unsigned short port);
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    const std::string& address() const { return address_; }
    unsigned short port() const { return port_; }
    /// Datagrams and TCP connections received so far.
    int queries() const { return queries_.load(); }

private:
    void serve();

    std::string address_ = "127.0.0.1";
    unsigned short port_ = 0;
    int udp_ = -1;
    int tcp_ = -1;
    int wake_ = -1;
    std::atomic<int> queries_{0};
    std::thread thread_;
};

}  // namespace vyn::test
