/*
 * Gives one view of a certificate under verification, whether it comes as a single leaf or inside
 * an OpenSSL verification context. _isLeafCert records which of the two was supplied, and the
 * accessors branch on it. A leaf is held by reference count, while the context is a plain borrowed
 * pointer that must outlive the container and its copies.
 */
#include "cert/utils/CertContainerImpl.h"

#include "platform/logger/Log.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

X509* shareCertificate(const X509* certificate) {
    if (certificate == nullptr) {
        return nullptr;
    }
    // X509_up_ref needs a non-const pointer because it raises the count. Without that extra
    // reference, the container's release would take away the caller's.
    X509* shared = const_cast<X509*>(certificate);
    X509_up_ref(shared);
    return shared;
}

/// The certificate being verified. OpenSSL's "current certificate" is null inside the verification callback, so
/// the context's target certificate is the leaf.
const X509* leafOf(const X509_STORE_CTX* context) {
    return context ? X509_STORE_CTX_get0_cert(context) : nullptr;
}

}  // namespace

CertContainerImpl::CertContainerImpl(const X509* leafCert) : _leafCert(shareCertificate(leafCert)), _isLeafCert(true) {}

CertContainerImpl::CertContainerImpl(const X509_STORE_CTX* certChain) : _certChain(certChain) {}

// Both containers end up with the same certificate, each holding its own reference.
CertContainerImpl::CertContainerImpl(const CertContainerImpl& other)
    : CertContainer(),
      _leafCert(shareCertificate(other._leafCert.get())),
      _certChain(other._certChain),
      _isLeafCert(other._isLeafCert) {}

bool CertContainerImpl::isValid() const {
    return hasValidLeafCert();
}

bool CertContainerImpl::hasValidLeafCert() const {
    return _isLeafCert ? _leafCert != nullptr : leafOf(_certChain) != nullptr;
}

// The result is borrowed: a caller that keeps it longer than the container or context must take
// its own reference.
const X509* CertContainerImpl::getLeafCert() const {
    if (!hasValidLeafCert()) {
        VYN_LOG_ERROR(kLogger) << "Unexpected condition. Unable to return a leaf cert when hasValidLeafCert fails";
        return nullptr;
    }
    return _isLeafCert ? _leafCert.get() : leafOf(_certChain);
}

const X509_STORE_CTX* CertContainerImpl::getCertChain() const {
    if (_isLeafCert) {
        VYN_LOG_ERROR(kLogger) << "Unexpected condition. Unable to return a cert chain from a leaf cert";
        return nullptr;
    }
    return _certChain;
}

std::shared_ptr<CertContainer> CertContainerFactory::buildCertContainer(const X509_STORE_CTX* context) {
    return std::make_shared<CertContainerImpl>(context);
}

std::shared_ptr<CertContainer> CertContainerFactory::buildCertContainer(const X509* certificate) {
    return std::make_shared<CertContainerImpl>(certificate);
}

}  // namespace vyn::cert
