#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "platform/chain/RevocationChecker.h"
#include "platform/chain/TrustStore.h"
#include "vyn/framework/Mutex.h"

namespace vyn::platform::chain {

using X509Ref = CHandle<X509, X509_free>;

/// A chain as built, leaf first, with the trust-error bits (platform/chain/TrustBits.h) of all of it.
struct Chain {
    std::vector<X509Ref> certificates;
    std::uint32_t trustErrorStatus = 0;
    /// An error that has no trust bit. It must not vanish: the SSL policy fails on it.
    bool unmappedError = false;
};

/// How a build may use the network.
struct BuildOptions {
    /// Fetch missing issuers from their caIssuers locations; otherwise use the ones fetched before.
    bool fetchIssuers = false;
    /// Ask OCSP responders and CRL distribution points; otherwise use cached answers only.
    bool fetchRevocation = true;
    /// One deadline for every fetch of the build.
    std::chrono::milliseconds urlRetrievalTimeout{20000};
};

/// Builds and checks certificate chains against a trust store, with X.509 policy checking and OpenSSL's
/// authentication level 1 (RSA-1024 passes; MD5 and SHA-1 signatures do not). Every error of a build is collected,
/// not just the first. Each build has its own OpenSSL context; nothing of a TLS handshake's is used.
///
/// Safe on any thread. A build may block for the network up to its deadline; no lock is held meanwhile.
class ChainEngine {
public:
    /// The process's engine over the system's trust store, with the process's caches of issuers and answers.
    static std::shared_ptr<ChainEngine> systemEngine();

    explicit ChainEngine(std::shared_ptr<const TrustStore> trustStore);

    /// Null only when OpenSSL could not run the build at all. `helpers` (may be null) may be used to build the chain
    /// but are never anchors.
    std::unique_ptr<Chain> buildChain(X509* leaf, STACK_OF(X509) * helpers, const BuildOptions& options);

    /// The SSL server policy: the chain's gravest error first, missing revocation data last; the name is not checked.
    static std::uint32_t sslPolicyError(const Chain& chain);
    /// The basic-constraints policy: every issuer is a CA within its path length.
    static std::uint32_t basicConstraintsPolicyError(const Chain& chain);

    static constexpr int kMaxIssuerHops = 4;
    static constexpr std::size_t kMaxCachedIssuerUrls = 256;
    static constexpr std::size_t kMaxIssuerBytes = std::size_t{64} * 1024;

private:
    struct Attempt;

    Attempt verifyOnce(X509* leaf, STACK_OF(X509) * helpers) const;
    /// The certificates served at the top's caIssuers locations that are not yet helpers.
    std::vector<X509Ref> missingIssuers(X509* top, bool fetch, std::chrono::steady_clock::time_point deadline);
    void checkRevocation(Chain& chain, bool fetch, std::chrono::steady_clock::time_point deadline);

    const std::shared_ptr<const TrustStore> trustStore_;
    RevocationChecker revocation_;

    Mutex issuersMutex_;
    std::map<std::string, std::vector<X509Ref>> issuersByUrl_ VYN_GUARDED_BY(issuersMutex_);
};

}  // namespace vyn::platform::chain
