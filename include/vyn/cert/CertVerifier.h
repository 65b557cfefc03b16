#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/cert/BaseCertVerifier.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateVerificationListener;
class XmppCertVerifier;

/// The verifier of TLS server certificates. Each form takes the certificate (a handshake's store context, or one
/// certificate) and the names it must match:
///   sni        must match when given, and then suffices;
///   mandatory  must match, together with one of the reference identifiers;
///   references any one may match (blank ones are dropped);
///   display    what the user is shown; by default the identifier the verification stands for.
/// An identity without a usable identifier answers FAILURE with {INTERNAL_ERROR}. Threads as BaseCertVerifier.
class VYN_EXPORT CertVerifier : public BaseCertVerifier {
public:
    explicit CertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier);
    CertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier,
                 std::shared_ptr<PlatformVerificationHandler> handler);
    ~CertVerifier() override;

    using Ids = std::vector<std::string>;

    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const std::string& sni,
                                         const std::string& mandatory, const Ids& references,
                                         const std::string& display);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const std::string& sni,
                                         const std::string& mandatory, const Ids& references);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const std::string& mandatory, const Ids& references,
                                         const std::string& display);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const Ids& references, const std::string& display);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const std::string& mandatory,
                                         const Ids& references);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const Ids& references);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const std::string& reference,
                                         const std::string& display);
    virtual CertResult verifyCertificate(const X509_STORE_CTX* ctx, const std::string& reference);
    virtual CertResult verifyCertificate(const X509* x, const std::string& sni, const std::string& mandatory,
                                         const Ids& references, const std::string& display);
    virtual CertResult verifyCertificate(const X509* x, const std::string& sni, const std::string& mandatory,
                                         const Ids& references);
    virtual CertResult verifyCertificate(const X509* x, const std::string& mandatory, const Ids& references,
                                         const std::string& display);
    virtual CertResult verifyCertificate(const X509* x, const Ids& references, const std::string& display);
    virtual CertResult verifyCertificate(const X509* x, const std::string& mandatory, const Ids& references);
    virtual CertResult verifyCertificate(const X509* x, const Ids& references);
    virtual CertResult verifyCertificate(const X509* x, const std::string& reference, const std::string& display);
    virtual CertResult verifyCertificate(const X509* x, const std::string& reference);

    /// See BaseCertVerifier::verifyCertificateAsync.
    virtual bool verifyCertificateAsync(const X509_STORE_CTX* ctx, const std::string& reference,
                                        const std::string& display,
                                        std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                        unsigned int& requestId);
    virtual bool verifyCertificateAsync(const X509_STORE_CTX* ctx, const std::string& reference,
                                        std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                        unsigned int& requestId);

protected:
    /// The certificate's DNS names, else its common name.
    CertIdentifierStatus::Status checkIdentifier(const std::shared_ptr<AltNameParser>& parser,
                                                 const std::string& referenceIdentifier) override;

private:
    template <class Certificate>
    CertResult verifyWith(const Certificate* certificate, const IdentityBuilder& builder);
};

/// Hands out verifiers: the one the host installed, or else a new one on each call. Building one logs the
/// version banner once per process, loads nothing and does not block. The installed verifier is read and replaced
/// without a lock, so the host installs it before any thread asks for a verifier.
class VYN_EXPORT CertVerifierFactory {
public:
    static std::shared_ptr<CertVerifier> createCertVerifier();
    /// Always a new XMPP verifier; the installed verifier is not used.
    static std::shared_ptr<XmppCertVerifier> createXmppCertVerifier();
    /// Install before HTTP clients are created: it is read without a lock. Empty restores building new ones.
    static void setCertVerifier(std::shared_ptr<CertVerifier> verifier);

    /// The installed verifier, or empty. Never destroyed, so that threads still running at exit may ask for it.
    static std::shared_ptr<CertVerifier>& certVerifier;
};

}  // namespace vyn::cert
