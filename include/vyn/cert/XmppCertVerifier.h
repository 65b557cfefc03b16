#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/cert/BaseCertVerifier.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateVerificationListener;

/// The verifier of XMPP servers: the same pipeline, with the certificate's xmppAddr names matched first, then its
/// "_xmpp-server." SRVNames, then its DNS names. Threads as BaseCertVerifier.
class VYN_EXPORT XmppCertVerifier : public BaseCertVerifier {
public:
    explicit XmppCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier);
    XmppCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier,
                     std::shared_ptr<PlatformVerificationHandler> handler);
    ~XmppCertVerifier() override;

    using Ids = std::vector<std::string>;

    CertResult verifyXmppCertificate(const X509* x, const Ids& references);
    CertResult verifyXmppCertificate(const X509* x, const Ids& references, const std::string& display);
    CertResult verifyXmppCertificate(const X509_STORE_CTX* ctx, const Ids& references);
    CertResult verifyXmppCertificate(const X509_STORE_CTX* ctx, const Ids& references, const std::string& display);
    bool verifyXmppCertificateAsync(const X509_STORE_CTX* ctx, const Ids& references, const std::string& display,
                                    std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                    unsigned int& requestId);
    bool verifyXmppCertificateAsync(const X509_STORE_CTX* ctx, const Ids& references,
                                    std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                    unsigned int& requestId);

protected:
    CertIdentifierStatus::Status checkIdentifier(const std::shared_ptr<AltNameParser>& parser,
                                                 const std::string& referenceIdentifier) override;
};

}  // namespace vyn::cert
