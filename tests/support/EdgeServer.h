#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/Loopback.h"
#include "support/ScriptedHttpServer.h"

namespace vyn::test {

/// Unpadded Base64url, the form of an edge path segment.
std::string base64urlEncode(const std::string& text);
/// The text of an unpadded (or padded) Base64url segment; nothing when it is not one.
std::optional<std::string> base64urlDecode(const std::string& segment);

/// What the edge servers of one enterprise share: the accounts and sign-on tokens they accept, the sessions they
/// gave out, the configuration they answer with and the internal services they reach. Any edge server accepts a
/// session that another one opened, as the session cookie is set for the whole domain. Safe on any thread.
///
/// The edge speaks this protocol, under the first path segment that is the domain in unpadded Base64url:
/// - "get_edge_config": Basic credentials of an account, or a Bearer token, open a session. The answer is the
///   configuration and "Set-Cookie: X-Auth=...; Domain=<domain>; Path=/; Max-Age=...; Secure". Refused credentials
///   get 401.
/// - "get_edge_refresh" with a live session cookie renews the session, or ends it with "ttl=0"; without one, 401.
/// - any other path whose first segment encodes "<domain>/https/<host>[/<port>]" is forwarded to that internal
///   service, when the request carries a live session cookie, or a known token as "X-EdgeAuth: Bearer ..." or as
///   "Authorization: Bearer ...". Without a session it gets 407, with an unknown token 403; an unknown or dead
///   internal service gives 502. The forwarded request and its answer carry "Via: 1.1 <edge host>", and the
///   internal service sees neither the session cookie's nor the token's header added by the edge. Forwarded
///   requests travel on connections that the realm keeps open to each internal service while they are in use, one
///   request at a time each; a connection idle for two seconds is closed.
/// Every answer that the edge makes itself carries "Server: QZ_E".
class EdgeRealm {
public:
    static constexpr const char* kCookieName = "X-Auth";

    explicit EdgeRealm(std::string domain);
    ~EdgeRealm();
    EdgeRealm(const EdgeRealm&) = delete;
    EdgeRealm& operator=(const EdgeRealm&) = delete;

    const std::string& domain() const { return domain_; }
    /// The first path segment of the edge's own requests: the domain in unpadded Base64url.
    std::string domainSegment() const { return base64urlEncode(domain_); }
    /// The first path segment of a request for `host` (and `port`, when not 0) through the edge.
    std::string serviceSegment(const std::string& host, int port) const;

    void addAccount(const std::string& user, const std::string& password);
    void setPassword(const std::string& user, const std::string& password);
    void addToken(const std::string& token);
    void removeToken(const std::string& token);

    /// The Max-Age of the session cookies given out from now on (an hour by default).
    void setSessionLifetime(std::chrono::seconds lifetime);
    /// Forgets every session, as an edge does whose sessions timed out: their cookies are refused from now on.
    void expireSessions();

    /// An edge HTTP server listed in the configuration, in the order added.
    void addEdgeServer(const std::string& host, int port);
    /// An on-premises service named in the configuration when asked for by `serviceName` (such as "_tarvo-zdv"),
    /// served by the internal HTTPS server `host`:`port`, which listens on the same port of 127.0.0.1.
    void addInternalService(const std::string& serviceName, const std::string& host, int port);

    /// The configuration answer for these requested service names.
    std::string configurationXml(const std::vector<std::string>& serviceNames) const;

    std::size_t logins() const;
    std::size_t refusedLogins() const;
    std::size_t refreshes() const;
    std::size_t sessionEnds() const;
    std::size_t forwarded() const;
    std::size_t liveSessions() const;
    /// Every session cookie value given out so far, live or not.
    std::vector<std::string> issuedCookies() const;

    /// Answers one request that reached the realm's edge server `edgeHost`.
    Answer handle(const ReceivedRequest& request, const std::string& edgeHost);

private:
    struct Session {
        std::string user;
        std::chrono::steady_clock::time_point expiry;
    };
    struct InternalService {
        std::string name;
        std::string host;
        int port = 0;
    };
    /// Kept connections to the internal services, as a real edge keeps them.
    class OnwardConnections;

    Answer login(const ReceivedRequest& request);
    Answer refresh(const ReceivedRequest& request);
    Answer forward(const ReceivedRequest& request, const std::string& edgeHost, const std::string& segment,
                   const std::string& rest);
    std::optional<std::string> liveSessionOf(const ReceivedRequest& request);
    std::string openSession(const std::string& user);
    std::string cookieHeader(const std::string& value, long maxAge) const;

    const std::string domain_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> accounts_;           // guarded by mutex_
    std::set<std::string> tokens_;                          // guarded by mutex_
    std::map<std::string, Session> sessions_;               // guarded by mutex_, by cookie value
    std::chrono::seconds lifetime_{std::chrono::hours(1)};  // guarded by mutex_
    std::vector<std::pair<std::string, int>> edgeServers_;  // guarded by mutex_
    std::vector<InternalService> internalServices_;         // guarded by mutex_
    std::size_t logins_ = 0;                                // guarded by mutex_
    std::size_t refusedLogins_ = 0;                         // guarded by mutex_
    std::size_t refreshes_ = 0;                             // guarded by mutex_
    std::size_t sessionEnds_ = 0;                           // guarded by mutex_
    std::size_t forwarded_ = 0;                             // guarded by mutex_
    std::vector<std::string> issued_;                       // guarded by mutex_
    const std::unique_ptr<OnwardConnections> onward_;
};

/// One HTTPS edge server of a realm on 127.0.0.1, reached by its host name (a name under ".localhost", which
/// resolves to loopback). It can die, refusing connections, and come back on the same port, and it can be told to
/// answer everything with one answer, as an overloaded edge does. It records every request across restarts.
/// Requests are served on the server's own threads; everything else is safe on any thread.
class EdgeServer {
public:
    /// Serves on a free port, or on `port` when it is not 0.
    EdgeServer(std::shared_ptr<EdgeRealm> realm, std::string host, TlsIdentity identity, int port = 0);
    ~EdgeServer();
    EdgeServer(const EdgeServer&) = delete;
    EdgeServer& operator=(const EdgeServer&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    /// "https://host:port" followed by `path`.
    std::string url(const std::string& path = "/") const;

    /// Closes the port: connections are refused until `start`. Open connections end. The port stays the edge's
    /// meanwhile: no other program is given it.
    void stop();
    /// Listens again on the same port.
    void start();
    bool running() const;

    /// Answers every request with `answer` (its "Server" header set to "QZ_E"), or normally again with nothing.
    void failWith(std::optional<Answer> answer);

    std::vector<ReceivedRequest> requests() const;
    /// The requests whose path ends with `suffix`, such as "/get_edge_config".
    std::size_t requestCount(const std::string& suffix = "") const;
    /// Drops the requests recorded so far.
    void forgetRequests();

private:
    Answer serve(const ReceivedRequest& request);

    const std::shared_ptr<EdgeRealm> realm_;
    const std::string host_;
    const TlsIdentity identity_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::unique_ptr<ScriptedHttpServer> server_;  // guarded by mutex_
    UniqueFd portHolder_;                         // guarded by mutex_; open while stopped
    std::optional<Answer> failure_;               // guarded by mutex_
    std::vector<ReceivedRequest> requests_;       // guarded by mutex_
};

}  // namespace vyn::test
