#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/Loopback.h"

namespace vyn::test {

/// A loopback server that speaks bytes rather than HTTP, for answers that no well-behaved server gives: broken status
/// lines, bodies shorter than announced, heads that never end. Each connection's request (head, and as much body as
/// its Content-Length announces) is recorded byte for byte, then the scripted reply is sent.
class RawSocketServer {
public:
    struct Reply {
        std::string bytes;
        /// Closes after sending; otherwise the connection stays open, silent, until the client leaves or the server
        /// ends.
        bool close = true;
    };
    using Script = std::function<Reply(const std::string& request, std::size_t connectionIndex)>;

    /// Sends `bytes` on every connection, then closes it.
    explicit RawSocketServer(std::string bytes);
    explicit RawSocketServer(Script script);

    int port() const { return acceptor_.port(); }
    std::string url(const std::string& path = "/") const;
    std::size_t connectionCount() const { return acceptor_.connectionCount(); }
    /// The raw request bytes of every connection so far, in order of arrival.
    std::vector<std::string> received() const;

private:
    void serve(int fd, std::size_t index);

    Script script_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;  // guarded by mutex_
    LoopbackAcceptor acceptor_;          // last: its threads use the members above
};

}  // namespace vyn::test
