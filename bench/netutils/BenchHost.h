#pragma once

// The process that the netutils benchmarks share, set up as a host sets itself up: the library trusts both the
// nginx of scripts/bench and the loopback enterprise's root (the trust store is read once a process, so one file holds
// both), asks the enterprise's name server, keeps its files in a folder of its own and allows the edge by policy.
// BenchMain.cpp has called GlobalInit before.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "support/LoopbackEnterprise.h"
#include "support/TempDir.h"
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"
#include "vyn/common/DefaultPoliciesStore.h"
#include "vyn/common/EdgeCapabilityPolicy.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/MultiHttpClient.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/platform/DnsSettings.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::bench {

struct BenchHost {
    /// Set up on the first call, with `nginxCaFile` as the nginx issuer.
    static BenchHost& get(const std::string& nginxCaFile) {
        static auto* const host = new BenchHost(nginxCaFile);
        return *host;
    }

    /// A factory client for the nginx.
    std::shared_ptr<http::BasicHttpClient> basicClient() const {
        return forNginx(netutils::NetUtilsFactory().createBasicHttpClient());
    }
    /// A factory multiplexed client for the nginx, whose enqueue pool grows to `threads`.
    std::shared_ptr<http::MultiHttpClient> multiClient(std::uint32_t threads) const {
        return forNginx(netutils::NetUtilsFactory().createMultiHttpClient(threads));
    }

    test::LoopbackEnterprise enterprise;
    test::TempDir directory{"vyn-bench"};

private:
    // The nginx certificate names no revocation list and no responder, as a host's test server seldom does; without
    // this policy every handshake would fail on revocation that cannot be checked, not on the chain.
    template <typename Client>
    static std::shared_ptr<Client> forNginx(std::shared_ptr<Client> client) {
        client->addPolicy(cert::IgnoreInvalidCertConditionPolicy::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
        return client;
    }

    explicit BenchHost(const std::string& nginxCaFile) {
        std::ifstream nginxCa(nginxCaFile);
        std::ostringstream trusted;
        trusted << nginxCa.rdbuf() << enterprise.rootPem();
        platform::PlatformSettings::setTrustFile(directory.write("trust.pem", trusted.str()).string());
        platform::PlatformSettings::setConfigDirectory((directory.path() / "config").string());
        dns::setDnsSettings({{enterprise.nameServerAddress()}, enterprise.nameServerPort()});
        // A host states whether its users may use the edge; without it every request warns that the policy is
        // missing.
        common::DefaultPoliciesStore::setPolicy(edge::EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    }
};

}  // namespace vyn::bench
