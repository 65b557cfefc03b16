#include "support/LoopbackEnterprise.h"

#include <utility>

namespace vyn::test {
namespace {

constexpr const char* kEdgeHosts[] = {"edge1.corp.localhost", "edge2.corp.localhost"};

TlsIdentity identityFor(CertificateMaker& maker, const Certificate& root, const std::string& host) {
    CertSpec spec = CertSpec::server(host, root);
    spec.dnsNames.push_back(LoopbackEnterprise::kDomain);
    const Certificate leaf = maker.make(spec);
    return {leaf.pem() + root.pem(), leaf.keyPem()};
}

}  // namespace

LoopbackEnterprise::LoopbackEnterprise(bool inside)
    : root_(maker_.make(CertSpec::root("Corp Loopback Root"))),
      trustFile_(directory_.write("trust.pem", root_.pem()).string()),
      realm_(std::make_shared<EdgeRealm>(kDomain)),
      service_(std::make_unique<ScriptedHttpServer>(identityFor(maker_, root_, kServiceHost))),
      inside_(inside) {
    realm_->addAccount(kUser, kPassword);
    realm_->addToken(kToken);
    realm_->addInternalService("_tarvo-zdv", kServiceHost, service_->port());
    for (const char* host : kEdgeHosts) {
        edges_.push_back(std::make_unique<EdgeServer>(realm_, host, identityFor(maker_, root_, host)));
        realm_->addEdgeServer(host, edges_.back()->port());
    }
    dns_ = std::make_unique<Dnsmasq>(zone(inside_));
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
