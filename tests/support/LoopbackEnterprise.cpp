#include "support/LoopbackEnterprise.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "support/CertificateMaker.h"
#include "support/TempDir.h"

namespace vyn::test {
namespace {

constexpr const char* kEdgeHosts[] = {"edge1.corp.localhost", "edge2.corp.localhost"};

}  // namespace

/// The enterprise's root, its revocation list and the trust file that names it, one for the whole process: a
/// library reads its trust file once, so every enterprise of a process must chain to the same root.
struct EnterprisePki {
    EnterprisePki() : root(maker.make(CertSpec::root("Corp Loopback Root"))) {
        const auto crl = maker.crl(root);
        crlServer.answer("GET", "/root.crl", {200, std::string(crl.begin(), crl.end()), "application/pkix-crl"});
        trustFile = directory.write("trust.pem", root.pem()).string();
        // The object lives on for threads that outlive main; only its directory goes.
        std::atexit([] { std::filesystem::remove_all(instance().directory.path()); });
    }

    static EnterprisePki& instance() {
        static auto* const pki = new EnterprisePki;
        return *pki;
    }

    TlsIdentity identityFor(const std::string& host) {
        std::lock_guard lock(mutex);
        CertSpec spec = CertSpec::server(host, root);
        spec.dnsNames.emplace_back(LoopbackEnterprise::kDomain);
        spec.crlUrl = crlServer.url("/root.crl");
        const Certificate leaf = maker.make(spec);
        return {leaf.pem() + root.pem(), leaf.keyPem()};
    }

    std::mutex mutex;
    CertificateMaker maker;
    Certificate root;
    ScriptedHttpServer crlServer;
    TempDir directory{"vyn-enterprise"};
    std::string trustFile;
};

LoopbackEnterprise::LoopbackEnterprise(bool inside)
    : pki_(EnterprisePki::instance()), realm_(std::make_shared<EdgeRealm>(kDomain)), inside_(inside) {
    // Every client keeps connections to it, each holding a worker of the server.
    service_ = std::make_unique<ScriptedHttpServer>(pki_.identityFor(kServiceHost), 0, 128);
    realm_->addAccount(kUser, kPassword);
    realm_->addToken(kToken);
    realm_->addInternalService("_tarvo-zdv", kServiceHost, service_->port());
    for (const char* host : kEdgeHosts) {
        edges_.push_back(std::make_unique<EdgeServer>(realm_, host, pki_.identityFor(host)));
        realm_->addEdgeServer(host, edges_.back()->port());
    }
    dns_ = std::make_unique<Dnsmasq>(zone(inside_));
}

std::string LoopbackEnterprise::rootPem() const {
    return pki_.root.pem();
}

const std::string& LoopbackEnterprise::trustFile() const {
    return pki_.trustFile;
}

LoopbackEnterprise::~LoopbackEnterprise() = default;

void LoopbackEnterprise::goInside() {
    inside_ = true;
    dns_->setZone(zone(true));
}

void LoopbackEnterprise::goOutside() {
    inside_ = false;
    dns_->setZone(zone(false));
}

std::string LoopbackEnterprise::serviceUrl(const std::string& path) const {
    return service_->url(kServiceHost, path);
}

DnsZone LoopbackEnterprise::zone(bool inside) const {
    const std::string domain = kDomain;
    DnsZone zone;
    zone.localDomains.push_back(domain);
    zone.addresses.push_back({kServiceHost, "127.0.0.1"});
    unsigned priority = 10;
    for (const auto& edge : edges_) {
        zone.addresses.push_back({edge->host(), "127.0.0.1"});
        zone.services.push_back(
            {"_movra-edge._tls." + domain, edge->host(), static_cast<unsigned>(edge->port()), priority, 10});
        priority += 10;
    }
    if (inside) {
        zone.services.push_back(
            {"_tarvo-zdv._tcp." + domain, kServiceHost, static_cast<unsigned>(service_->port()), 10, 10});
    }
    return zone;
}

}  // namespace vyn::test
