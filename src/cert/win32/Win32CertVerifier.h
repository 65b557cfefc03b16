#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include <openssl/x509.h>

#include "platform/chain/ChainEngine.h"
#include "vyn/cert/PlatformCertVerifier.h"

namespace vyn::cert {

/// The platform verifier over the chain engine. A chain is built first with revocation data from the network and
/// issuers from the cache only; a partial chain is built once more with issuers from the network and revocation
/// data from the cache only. The chain's trust bits and the SSL and basic-constraints policies together give the
/// answer, through the two tables below. Keeps no state of its own; the engine keeps the caches.
class Win32CertVerifier : public PlatformCertVerifier {
public:
    /// Over the system's trust store; nothing is loaded until the first verification.
    Win32CertVerifier() = default;
    explicit Win32CertVerifier(std::shared_ptr<platform::chain::ChainEngine> engine) : engine_(std::move(engine)) {}

    std::set<CertStatus::Status> verifyCertificate(const X509_STORE_CTX* context) override;
    std::set<CertStatus::Status> verifyCertificate(const X509* certificate) override;

    /// A reference to the certificate itself: no copy of its encoding is made. Null for a null certificate.
    using CertificateContext = platform::chain::X509Ref;
    static CertificateContext createWindowsCertificateContext(const X509* certificate);

    /// Trust bits (a chain's trust error status) to statuses; 0 is {VALID}, bits of no status {UNKNOWN}.
    static std::set<CertStatus::Status> convertCertificateVerificationError(unsigned long trustErrorStatus);
    /// A chain policy's error to its one status; unknown errors are {UNKNOWN}.
    static std::set<CertStatus::Status> convertPolicyVerificationError(unsigned long policyError);

    /// The helpers' own references, so that the chain may outlive the handshake's context.
    struct StackFree {
        void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_pop_free(stack, X509_free); }
    };
    using CertificateStore = std::unique_ptr<STACK_OF(X509), StackFree>;

private:
    using Chain = platform::chain::Chain;

    /// Answers the union of the chain's trust statuses and its policies' statuses.
    std::set<CertStatus::Status> verifyCertificate(const CertificateContext& leaf, STACK_OF(X509) * additionalStore);
    bool loadCertificateChain(const CertificateContext& leaf, STACK_OF(X509) * additionalStore,
                              std::unique_ptr<Chain>& chain);
    static CertificateStore loadCAChainIntoMemory(STACK_OF(X509) * untrusted);
    std::set<CertStatus::Status> verifyPolicies(const Chain& chain);
    bool verifySslPolicy(const Chain& chain, std::uint32_t& policyError);
    bool verifyBasicPolicy(const Chain& chain, std::uint32_t& policyError);

    platform::chain::ChainEngine& engine();

    const std::shared_ptr<platform::chain::ChainEngine> engine_;  // null: the system's
};

}  // namespace vyn::cert
