/*
 * Reads one request from each connection the acceptor hands over, records it, and sends back
 * whatever bytes the script returns. A fixed reply is wrapped as a script that ignores its
 * arguments, so both constructors lead to the same serve().
 */
#include "support/RawSocketServer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <sys/socket.h>

namespace vyn::test {
namespace {

std::size_t announcedLength(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The leading line break keeps "X-Content-Length:" from matching. The 17 skipped characters
    // are the length of the search text, so "Content-Length: 12" yields 12; a missing header
    // yields 0.
    const auto found = lower.find("\r\ncontent-length:");
    return found == std::string::npos ? 0 : std::strtoul(lower.c_str() + found + 17, nullptr, 10);
}

}  // namespace

RawSocketServer::RawSocketServer(std::string bytes)
    : RawSocketServer([bytes = std::move(bytes)](const std::string&, std::size_t) { return Reply{bytes}; }) {}

RawSocketServer::RawSocketServer(Script script)
    : script_(std::move(script)), acceptor_([this](int fd, std::size_t index) { serve(fd, index); }) {}

std::string RawSocketServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::string> RawSocketServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void RawSocketServer::serve(int fd, std::size_t index) {
    std::string rest;
    std::string request = readHead(fd, rest);
    if (!request.empty()) {
        const auto length = announcedLength(request);
        // Body bytes that came along with the head count first: with 100 announced and 30 in rest,
        // 70 are awaited. A client that leaves early ends the loop, and the partial body is kept.
        while (rest.size() < length) {
            char chunk[4096];
            const auto got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                break;
            }
            rest.append(chunk, static_cast<std::size_t>(got));
        }
        request += rest;
    }
    {
        // Recorded before the reply goes out, so a client holding its answer finds the request in
        // received(). The lock ends before the script runs, which may therefore call received()
        // itself.
        std::lock_guard lock(mutex_);
        received_.push_back(request);
    }
    const Reply reply = script_(request, index);
    sendAll(fd, reply.bytes);
    if (!reply.close) {
        readToEnd(fd);
    }
}

}  // namespace vyn::test
