#pragma once

#include <memory>
#include <set>

#include "vyn/cert/CertStatus.h"
#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The operating system's word on a server certificate: whether it chains to a trusted root, is within its
/// validity, is not revoked, and passes the platform's SSL and basic-constraints chain policies. Names are not
/// checked here; the verification pipeline matches them itself.
///
/// Runs on the caller's thread (usually inside a TLS handshake) and may block there while issuer or revocation data
/// is fetched, up to 20 s. Safe on any thread.
class VYN_EXPORT PlatformCertVerifier {
public:
    virtual ~PlatformCertVerifier() = default;

    /// The handshake's leaf, helped by the peer's untrusted chain. {VALID} when nothing is wrong, {INTERNAL_ERROR}
    /// when the check could not run, otherwise every status the chain and its policies report.
    virtual std::set<CertStatus::Status> verifyCertificate(const X509_STORE_CTX* context) = 0;
    /// One certificate; missing issuers come from its caIssuers locations.
    virtual std::set<CertStatus::Status> verifyCertificate(const X509* certificate) = 0;

    /// A new verifier over the system's trust store. Building one loads nothing.
    static std::shared_ptr<PlatformCertVerifier> createInstance();
};

}  // namespace vyn::cert
