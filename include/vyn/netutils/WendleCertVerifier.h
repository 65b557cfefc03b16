#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"
#include "vyn/netutils/IWendleCertVerifier.h"

namespace vyn::cert {
class CertVerifier;
}

namespace vyn::netutils::adapters {

/// The host product's certificate verifier over the library's: true only for a verification that succeeded. May
/// block while the user is asked about an invalid certificate.
class VYN_EXPORT WendleCertVerifier : public IWendleCertVerifier {
public:
    /// Over the verifier that the certificate verifier factory hands out.
    WendleCertVerifier();
    ~WendleCertVerifier() override;

    bool verifyCertificateChain(const X509_STORE_CTX* chain, const std::vector<std::string>& referenceIdentifiers,
                                const std::string& identifierToDisplay) override;
    bool verifyCertificate(const X509* certificate, const std::string& referenceIdentifier) override;

private:
    const std::shared_ptr<cert::CertVerifier> verifier_;
};

}  // namespace vyn::netutils::adapters
