#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/Dnsmasq.h"
#include "support/EdgeServer.h"
#include "support/ScriptedHttpServer.h"

namespace vyn::test {

struct EnterprisePki;

/// A whole enterprise on loopback, for tests and the example host: a name server, two edge servers of one realm
/// and an internal HTTPS service, all under the domain "corp.localhost", with certificates from a test root whose
/// revocation list is served on loopback too.
///
/// From outside, DNS names only the edge ("_movra-edge._tls.corp.localhost", edge1 before edge2); from inside
/// it names the internal service too ("_tarvo-zdv._tcp.corp.localhost"), and the edge's configuration names that
/// service for "_tarvo-zdv". Every name under ".localhost" is 127.0.0.1, so the internal service can always be
/// reached: only what DNS says tells inside from outside, as for a laptop whose office network is one hop away.
/// The realm has the account kUser with kPassword and accepts the token kToken. Switching sides returns once the
/// name server answers with the new records. Not thread-safe, except the parts' own operations.
class LoopbackEnterprise {
public:
    static constexpr const char* kDomain = "corp.localhost";
    static constexpr const char* kServiceHost = "app.corp.localhost";
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPassword = "correct horse";
    static constexpr const char* kToken = "sso-token-of-alice";

    explicit LoopbackEnterprise(bool inside = false);
    ~LoopbackEnterprise();
    LoopbackEnterprise(const LoopbackEnterprise&) = delete;
    LoopbackEnterprise& operator=(const LoopbackEnterprise&) = delete;

    void goInside();
    void goOutside();
    bool isInside() const { return inside_; }

    /// The name server stops answering, and answers again.
    void silenceDns() { dns_->freeze(); }
    void restoreDns() { dns_->thaw(); }

    const std::string& nameServerAddress() const { return dns_->address(); }
    unsigned short nameServerPort() const { return dns_->port(); }

    EdgeRealm& realm() { return *realm_; }
    /// edge(0) is "edge1.corp.localhost", edge(1) "edge2.corp.localhost".
    EdgeServer& edge(std::size_t index) { return *edges_.at(index); }
    std::size_t edgeCount() const { return edges_.size(); }

    /// The internal service, scripted by the test; unscripted paths get 404.
    ScriptedHttpServer& service() { return *service_; }
    int servicePort() const { return service_->port(); }
    /// "https://app.corp.localhost:<port>" followed by `path`.
    std::string serviceUrl(const std::string& path = "/") const;

    /// The root that signed every server certificate, as PEM text and as a file. It is the same for every
    /// enterprise of the process.
    std::string rootPem() const;
    const std::string& trustFile() const;

private:
    DnsZone zone(bool inside) const;

    EnterprisePki& pki_;
    std::shared_ptr<EdgeRealm> realm_;
    std::unique_ptr<ScriptedHttpServer> service_;
    std::vector<std::unique_ptr<EdgeServer>> edges_;
    std::unique_ptr<Dnsmasq> dns_;
    bool inside_ = false;
};

}  // namespace vyn::test
