#pragma once

#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "vyn/cert/CertContainer.h"

namespace vyn::cert {

/// Holds a leaf by reference count, so that it outlives the caller's own reference; a verification context cannot
/// be counted and is only borrowed.
class CertContainerImpl : public CertContainer {
public:
    explicit CertContainerImpl(const X509* leafCert);
    explicit CertContainerImpl(const X509_STORE_CTX* certChain);
    CertContainerImpl(const CertContainerImpl& other);
    CertContainerImpl& operator=(const CertContainerImpl&) = delete;

    bool isValid() const override;
    const X509* getLeafCert() const override;
    bool isLeafCert() const override { return _isLeafCert; }
    bool hasValidLeafCert() const override;
    const X509_STORE_CTX* getCertChain() const override;

private:
    CertContainerImpl() = default;

    CHandle<X509, X509_free> _leafCert;
    const X509_STORE_CTX* _certChain = nullptr;
    bool _isLeafCert = false;
};

}  // namespace vyn::cert
