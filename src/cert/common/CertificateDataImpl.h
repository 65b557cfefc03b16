#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "vyn/cert/CertificateData.h"

namespace vyn::cert {

/// Takes the fingerprint and the common name at once and holds the certificates by reference count; their PEM
/// texts are rendered on the first call that asks for them, once.
class CertificateDataImpl : public CertificateData {
public:
    explicit CertificateDataImpl(const X509* certificate);
    explicit CertificateDataImpl(const X509_STORE_CTX* context);
    explicit CertificateDataImpl(const std::shared_ptr<CertContainer>& container);

    std::string getFingerprint() override { return _fingerprint; }
    std::vector<std::string> getCertificateChain() override;
    std::string getCommonName() override { return _commonName; }

    /// The certificate's PEM text; "" after a log line when it cannot be written.
    static std::string getInPemFormat(const X509* certificate);

private:
    using X509Ptr = CHandle<X509, X509_free>;

    void takeLeaf(const X509* leaf);
    /// The peer's chain as the TLS layer received it, in its order; a null entry ends it.
    void takeUntrusted(const X509_STORE_CTX* context);
    static void parseSubjectCNField(const X509* certificate, std::string& commonName);

    std::string _fingerprint;
    std::string _commonName;
    std::vector<std::string> _pemCertificates;

    std::vector<X509Ptr> certificates_;  // leaf first
    std::once_flag rendered_;
};

}  // namespace vyn::cert
