#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertContainer;

/// What policies, caches and prompts see of a server certificate: its fingerprint (the key of every decision
/// cache), its subject's common name, and its PEM texts, leaf first and then the peer's chain as received.
/// Immutable; safe to read from any thread.
class VYN_EXPORT CertificateData {
public:
    virtual ~CertificateData() = default;
    virtual std::string getFingerprint() = 0;
    virtual std::vector<std::string> getCertificateChain() = 0;
    virtual std::string getCommonName() = 0;
};

/// Builds one certificate data per verification. Keeps no state; may be shared between threads.
class VYN_EXPORT CertificateDataFactory {
public:
    virtual std::shared_ptr<CertificateData> buildCertificateData(const X509_STORE_CTX* context);
    virtual std::shared_ptr<CertificateData> buildCertificateData(const X509* certificate);
    virtual std::shared_ptr<CertificateData> buildCertificateData(const std::shared_ptr<CertContainer>& container);
    virtual ~CertificateDataFactory() = default;
};

}  // namespace vyn::cert
