#include "support/RawSocketServer.h"

#include <regex>

#include <sys/socket.h>

namespace vyn::test {
namespace {

std::size_t announcedLength(const std::string& head) {
    static const std::regex contentLength(R"(\r\ncontent-length:[ \t]*([0-9]+))", std::regex::icase);
    std::smatch match;
    return std::regex_search(head, match, contentLength) ? std::stoul(match[1].str()) : 0;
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
