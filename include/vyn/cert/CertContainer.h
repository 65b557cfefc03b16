#pragma once

#include <memory>

#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The certificate under test, as TLS code hands it over: a leaf alone, or the chain-building context of OpenSSL's
/// verification callback (its target certificate and the peer's untrusted chain). A container built from a context
/// is valid only while that context is, which holds for the length of the callback.
class VYN_EXPORT CertContainer {
public:
    virtual ~CertContainer() = default;
    virtual bool isValid() const = 0;
    /// Null, with an error logged, when there is no leaf.
    virtual const X509* getLeafCert() const = 0;
    virtual bool isLeafCert() const = 0;
    virtual bool hasValidLeafCert() const = 0;
    /// Null, with an error logged, for a container built from a leaf.
    virtual const X509_STORE_CTX* getCertChain() const = 0;
};

/// Builds a container per verification. Keeps no state; may be shared between threads.
class VYN_EXPORT CertContainerFactory {
public:
    virtual std::shared_ptr<CertContainer> buildCertContainer(const X509_STORE_CTX* context);
    virtual std::shared_ptr<CertContainer> buildCertContainer(const X509* certificate);
    virtual ~CertContainerFactory() = default;
};

}  // namespace vyn::cert
