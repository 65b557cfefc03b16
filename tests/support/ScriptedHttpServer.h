#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyn::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// One request as the server parsed it.
struct ReceivedRequest {
    std::string method;
    std::string target;  ///< as on the request line: path and query
    std::string path;
    std::string version;
    HeaderList headers;  ///< in the server's order (sorted by name), not the wire's; use RawSocketServer for that
    std::string body;
    std::string remoteAddress;
    int remotePort = 0;
    bool tls = false;

    /// The first value of the header `name`, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

/// What the server sends back for a request.
struct Answer {
    int status = 200;
    std::string body{};
    std::string contentType = "text/plain";
    HeaderList headers{};
    /// Holds the answer back until ScriptedHttpServer::release(); when the server ends first, the connection closes
    /// without a complete answer.
    bool stall = false;
    /// Announces the whole body's length, sends only this many bytes of it, then drops the connection.
    std::optional<std::size_t> cutAfter{};
};

/// The certificate chain (leaf first) and private key that an HTTPS server presents, as PEM text.
struct TlsIdentity {
    std::string certificateChainPem;
    std::string privateKeyPem;

    static TlsIdentity fromFiles(const std::string& certificateChainPath, const std::string& privateKeyPath);
};

/// An HTTP or HTTPS server on a free loopback port that answers as the test scripts it and records every request and
/// connection. Requests are served on the server's own threads; scripting and reading the record are safe on any
/// thread. Destruction drops stalled answers, closes every connection (idle keep-alive ones too) and returns once
/// the server's threads have ended.
class ScriptedHttpServer {
public:
    using Handler = std::function<Answer(const ReceivedRequest&)>;

    /// Plain HTTP.
    ScriptedHttpServer();
    /// HTTPS with `identity`; throws std::runtime_error when the PEM text cannot be used.
    explicit ScriptedHttpServer(const TlsIdentity& identity);
    /// HTTPS on `port` of 127.0.0.1, or a free one when it is 0: a server that comes back where it was. Each open
    /// connection holds one of `workers` threads, kept-alive ones too; further connections wait for one. A port that
    /// another socket holds is waited for; throws std::runtime_error when it stays taken.
    ScriptedHttpServer(const TlsIdentity& identity, int port, std::size_t workers = 16);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    /// Answers `method` (or "*", any method) on exactly `path` with `answer`. Later scripts for the same pair win.
    void answer(const std::string& method, const std::string& path, Answer answer);
    /// Answers every request that no fixed answer matches; without one the server answers 404.
    void fallback(Handler handler);
    /// Lets every stalled answer go, and every later one too.
    void release();

    int port() const;
    bool tls() const;
    /// "http://127.0.0.1:port/path", or "https://localhost:port/path" for HTTPS (the name its certificate holds).
    std::string url(const std::string& path = "/") const;
    /// The same URL under another host name, e.g. one under .localhost.
    std::string url(const std::string& host, const std::string& path) const;

    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;
    /// Drops the requests recorded so far, so that a long run can measure its memory without theirs.
    void forgetRequests();
    std::size_t connectionCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vyn::test
