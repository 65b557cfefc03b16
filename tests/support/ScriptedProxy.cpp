#include "support/ScriptedProxy.h"

#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <sys/socket.h>

namespace vyn::test {
namespace {

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string base64(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return text;
}

/// A minimal NTLM type-2 (challenge) message: no target name or information, NTLM and Unicode negotiated.
std::string ntlmType2Message() {
    std::string message("NTLMSSP\0", 8);
    const auto le32 = [&message](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            message.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    le32(2);                  // message type
    le32(0);                  // target name: length and allocated length
    le32(40);                 // target name offset
    le32(0x00008201);         // flags: Unicode, NTLM, always sign
    message += "SrvNonce";    // server challenge
    message.append(8, '\0');  // context
    return base64(message);
}

ProxyRequest parseHead(const std::string& head, std::size_t connection, std::size_t round) {
    ProxyRequest request;
    request.head = head;
    request.connection = connection;
    request.round = round;
    const auto lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto space = first.find(' ');
    const auto lastSpace = first.rfind(' ');
    if (space != std::string::npos && lastSpace > space) {
        request.method = first.substr(0, space);
        request.target = first.substr(space + 1, lastSpace - space - 1);
    }
    std::size_t start = lineEnd + 2;
    while (start < head.size()) {
        const auto end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        start = end + 2;
        if (const auto colon = line.find(':'); colon != std::string::npos) {
            const auto valueStart = line.find_first_not_of(" \t", colon + 1);
            request.headers.emplace_back(line.substr(0, colon),
                                         valueStart == std::string::npos ? "" : line.substr(valueStart));
        }
    }
    return request;
}

std::string announce(int status, const std::string& reason, const HeaderList& headers, const std::string& body,
                     bool close) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& [name, value] : headers) {
        bytes += name + ": " + value + "\r\n";
    }
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) {
        bytes += "Connection: close\r\n";
    }
    return bytes + "\r\n" + body;
}

struct Target {
    std::string address;  // numeric
    int port = 0;
    std::string originForm;  // for requests passed on: the path and query
};

/// Only loopback targets: the proxy must never carry a test's traffic anywhere else.
std::optional<Target> loopbackTarget(const ProxyRequest& request) {
    std::string hostPort = request.target;
    Target target;
    if (request.method != "CONNECT") {
        if (!startsWithIgnoringCase(request.target, "http://")) {
            return std::nullopt;
        }
        const auto pathStart = request.target.find('/', 7);
        hostPort = request.target.substr(7, pathStart == std::string::npos ? std::string::npos : pathStart - 7);
        target.originForm = pathStart == std::string::npos ? "/" : request.target.substr(pathStart);
    }
    const auto portColon = hostPort.rfind(':');
    const bool hasPort = portColon != std::string::npos && hostPort.find(']', portColon) == std::string::npos;
    const std::string host = hasPort ? hostPort.substr(0, portColon) : hostPort;
    target.port = hasPort ? std::atoi(hostPort.c_str() + portColon + 1) : (request.method == "CONNECT" ? 443 : 80);
    if (host.empty() || target.port <= 0 || target.port > 65535) {
        return std::nullopt;
    }
    std::string lower;
    for (char c : host) {
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    in_addr v4{};
    if (lower == "localhost" || (lower.size() > 10 && lower.ends_with(".localhost"))) {
        target.address = "127.0.0.1";
    } else if (lower == "[::1]") {
        target.address = "::1";
    } else if (::inet_pton(AF_INET, lower.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) {
        target.address = lower;
    } else {
        return std::nullopt;
    }
    return target;
}

std::string originRequest(const ProxyRequest& request, const Target& target) {
    std::string head = request.method + " " + target.originForm + " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!startsWithIgnoringCase(name, "Proxy-") && !startsWithIgnoringCase(name, "Connection")) {
            head += name + ": " + value + "\r\n";
        }
    }
    return head + "Connection: close\r\n\r\n";
}

std::size_t announcedLength(const ProxyRequest& request) {
    const auto length = request.header("Content-Length");
    return length ? std::stoul(*length) : 0;
}

}  // namespace

std::optional<std::string> ProxyRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && startsWithIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

ProxyAnswer ProxyAnswer::challenge(const std::vector<std::string>& challenges) {
    ProxyAnswer answer;
    for (const auto& challenge : challenges) {
        answer.headers.emplace_back("Proxy-Authenticate", challenge);
    }
    return answer;
}

ScriptedProxy::Script ScriptedProxy::open() {
    return [](const ProxyRequest&) { return std::nullopt; };
}

ScriptedProxy::Script ScriptedProxy::basic(const std::string& user, const std::string& password,
                                           const std::string& realm) {
    return
        [expected = base64(user + ":" + password), realm](const ProxyRequest& request) -> std::optional<ProxyAnswer> {
            const auto credentials = request.header("Proxy-Authorization");
            if (credentials && startsWithIgnoringCase(*credentials, "Basic ") && credentials->substr(6) == expected) {
                return std::nullopt;
            }
            return ProxyAnswer::challenge({"Basic realm=\"" + realm + "\""});
        };
}

ScriptedProxy::Script ScriptedProxy::ntlm() {
    return [](const ProxyRequest& request) -> std::optional<ProxyAnswer> {
        const auto credentials = request.header("Proxy-Authorization").value_or("");
        // Base64 of "NTLMSSP\0" followed by the message type 1 or 3.
        if (startsWithIgnoringCase(credentials, "NTLM TlRMTVNTUAAB")) {
            return ProxyAnswer::challenge({"NTLM " + ntlmType2Message()});
        }
        if (startsWithIgnoringCase(credentials, "NTLM TlRMTVNTUAAD")) {
            return std::nullopt;
        }
        return ProxyAnswer::challenge({"NTLM"});
    };
}

ScriptedProxy::Script ScriptedProxy::negotiate() {
    return [](const ProxyRequest& request) -> std::optional<ProxyAnswer> {
        const auto credentials = request.header("Proxy-Authorization").value_or("");
        if (startsWithIgnoringCase(credentials, "Negotiate ") && credentials.size() > 10) {
            return std::nullopt;
        }
        return ProxyAnswer::challenge({"Negotiate"});
    };
}

ScriptedProxy::ScriptedProxy(Script script)
    : script_(std::move(script)), acceptor_([this](int fd, std::size_t connection) { serve(fd, connection); }) {}

std::string ScriptedProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(port());
}

std::vector<ProxyRequest> ScriptedProxy::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedProxy::passedCount() const {
    std::lock_guard lock(mutex_);
    return passed_;
}

std::optional<ProxyAnswer> ScriptedProxy::consult(const ProxyRequest& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    std::lock_guard lock(scriptMutex_);
    return script_(request);
}

void ScriptedProxy::serve(int fd, std::size_t connection) {
    std::string rest;
    for (std::size_t round = 0;; ++round) {
        const std::string head = readHead(fd, rest);
        if (head.empty()) {
            return;
        }
        const ProxyRequest request = parseHead(head, connection, round);
        // The body belongs to this request, whatever the answer: read it so that the next head starts clean.
        const auto length = announcedLength(request);
        while (rest.size() < length) {
            char chunk[4096];
            const auto got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return;
            }
            rest.append(chunk, static_cast<std::size_t>(got));
        }
        if (const auto answer = consult(request)) {
            rest.erase(0, length);
            if (!sendAll(fd, announce(answer->status, answer->reason, answer->headers, answer->body, answer->close)) ||
                answer->close) {
                return;
            }
            continue;
        }
        pass(fd, request, std::move(rest));
        return;
    }
}

void ScriptedProxy::pass(int client, const ProxyRequest& request, std::string rest) {
    const auto target = loopbackTarget(request);
    if (!target) {
        sendAll(client, announce(403, "Forbidden", {}, "only loopback targets are served\n", true));
        return;
    }
    const UniqueFd upstream = connectNumeric(target->address, target->port);
    if (!upstream) {
        sendAll(client, announce(502, "Bad Gateway", {}, "cannot reach the target\n", true));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++passed_;
    }
    if (request.method == "CONNECT") {
        if (!sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
            return;
        }
    } else {
        rest.insert(0, originRequest(request, *target));
    }
    if (sendAll(upstream.get(), rest)) {
        relay(client, upstream.get());
    }
}

}  // namespace vyn::test
