#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/Loopback.h"
#include "support/ScriptedHttpServer.h"

namespace vyn::test {

/// One request that reached the proxy.
struct ProxyRequest {
    std::string method{};
    std::string target{};        ///< "host:port" for CONNECT, the absolute URL otherwise
    HeaderList headers{};        ///< in wire order
    std::string head{};          ///< the raw bytes of the request head
    std::size_t connection = 0;  ///< which connection, counted from 0
    std::size_t round = 0;       ///< which request on that connection, counted from 0

    std::optional<std::string> header(const std::string& name) const;
};

/// The proxy's own answer, in place of passing the request on.
struct ProxyAnswer {
    int status = 407;
    std::string reason = "Proxy Authentication Required";
    HeaderList headers{};
    std::string body{};
    /// Closes the connection after the answer; otherwise it stays open for the client's next try.
    bool close = false;

    /// A 407 with one Proxy-Authenticate header per challenge, e.g. "Basic realm=\"corp\"" or "NTLM".
    static ProxyAnswer challenge(const std::vector<std::string>& challenges);
};

/// A tunnelling proxy on a free loopback port for the authentication challenges that a real proxy cannot be made to
/// give. For each request the script answers in the proxy's name, or lets the request through: CONNECT opens a
/// tunnel, any other method is passed on with "Connection: close". Only loopback targets (127.0.0.0/8, ::1,
/// localhost and names under .localhost) are served; others get 403 and no connection. Requests are served on the
/// proxy's own threads; destruction ends every tunnel.
class ScriptedProxy {
public:
    /// Answers a request, or lets it through with std::nullopt. Called on the proxy's threads, one at a time.
    using Script = std::function<std::optional<ProxyAnswer>(const ProxyRequest&)>;

    /// Lets everything through.
    static Script open();
    /// Demands Basic credentials `user`:`password` in realm `realm` until a request carries them.
    static Script basic(const std::string& user, const std::string& password, const std::string& realm = "vyn");
    /// Runs an NTLM handshake on one connection: a bare challenge, then a type-2 message for the client's type-1
    /// message, then lets through the request carrying the type-3 message. Credentials are not checked.
    static Script ntlm();
    /// Demands "Negotiate" and lets through any request with a Negotiate token. Credentials are not checked.
    static Script negotiate();

    explicit ScriptedProxy(Script script = open());

    int port() const { return acceptor_.port(); }
    /// "http://127.0.0.1:port"
    std::string url() const;
    std::size_t connectionCount() const { return acceptor_.connectionCount(); }
    std::vector<ProxyRequest> requests() const;
    /// Tunnels and forwarded requests opened so far.
    std::size_t passedCount() const;

private:
    void serve(int fd, std::size_t connection);
    std::optional<ProxyAnswer> consult(const ProxyRequest& request);
    void pass(int client, const ProxyRequest& request, std::string rest);

    Script script_;
    mutable std::mutex mutex_;
    std::mutex scriptMutex_;
    std::vector<ProxyRequest> requests_;  // guarded by mutex_
    std::size_t passed_ = 0;              // guarded by mutex_
    LoopbackAcceptor acceptor_;           // last: its threads use the members above
};

}  // namespace vyn::test
