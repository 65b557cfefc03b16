/*
 * Copies what callers need from a peer's certificates, so that it outlives the TLS objects it came
 * from. Each constructor finds the leaf in its own kind of source, then takeLeaf records the
 * fingerprint and common name, and takeUntrusted adds the chain where there is one. If no leaf is
 * found the object is still usable, with empty strings and an empty chain. PEM rendering waits
 * until getCertificateChain() is called, and the held references keep the certificates alive until
 * then.
 */
#include "cert/common/CertificateDataImpl.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include "platform/logger/Log.h"
#include "vyn/cert/CertContainer.h"
#include "vyn/cert/CertificateValidityCache.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

// Size of the stack buffer for one read, not a limit on the text: a longer PEM text is collected
// in several rounds.
constexpr int kPemReadPiece = 4096;

// Adds a reference for the caller to own; the X509Ptr it ends up in gives it back through
// X509_free. The const_cast is needed because X509_up_ref changes the reference count.
// `certificate` must not be null.
X509* share(const X509* certificate) {
    X509* shared = const_cast<X509*>(certificate);
    X509_up_ref(shared);
    return shared;
}

}  // namespace

CertificateDataImpl::CertificateDataImpl(const X509* certificate) {
    if (certificate == nullptr) {
        VYN_LOG_WARNING(kLogger) << "The provided X509 pointer is NULL";
        return;
    }
    takeLeaf(certificate);
}

CertificateDataImpl::CertificateDataImpl(const X509_STORE_CTX* context) {
    // get0 functions lend their pointer without a new reference, so the leaf must go through
    // share() before it is kept.
    const X509* leaf = context ? X509_STORE_CTX_get0_cert(context) : nullptr;
    if (leaf == nullptr) {
        VYN_LOG_WARNING(kLogger) << "The provided X509_STORE_CTX pointer is NULL";
        return;
    }
    takeLeaf(leaf);
    takeUntrusted(context);
}

CertificateDataImpl::CertificateDataImpl(const std::shared_ptr<CertContainer>& container) {
    if (!container || !container->isValid()) {
        VYN_LOG_WARNING(kLogger) << "The provided CertContainer doesn't contain a valid certificate";
        return;
    }
    takeLeaf(container->getLeafCert());
    // For a container with just a leaf there is no context to read, and calling takeUntrusted
    // would only log a warning about a null one.
    if (!container->isLeafCert()) {
        takeUntrusted(container->getCertChain());
    }
}

// Must run before takeUntrusted, since the first element of certificates_ is the leaf. `leaf` must
// not be null, which the constructors check or, for a container, take from isValid().
void CertificateDataImpl::takeLeaf(const X509* leaf) {
    _fingerprint = CertificateValidityCache::generateFingerprint(leaf);
    certificates_.emplace_back(share(leaf));
    parseSubjectCNField(leaf, _commonName);
}

void CertificateDataImpl::takeUntrusted(const X509_STORE_CTX* context) {
    if (context == nullptr) {
        VYN_LOG_WARNING(kLogger) << "The provided X509_STORE_CTX pointer is NULL";
        return;
    }
    // The leaf usually stands in this list too; it is listed again, as the peer sent it.
    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context);
    // If the peer sent leaf and intermediate, certificates_ ends up as leaf, leaf, intermediate,
    // and the chain has three texts.
    for (int i = 0; untrusted != nullptr && i < sk_X509_num(untrusted); ++i) {
        const X509* certificate = sk_X509_value(untrusted, i);
        if (certificate == nullptr) {
            VYN_LOG_ERROR(kLogger) << "Certificate at index " << i << " is NULL in cert chain";
            // Entries taken before the null one are kept, so the chain is cut short rather than
            // dropped.
            return;
        }
        certificates_.emplace_back(share(certificate));
    }
}

std::vector<std::string> CertificateDataImpl::getCertificateChain() {
    // Concurrent first callers wait here until one of them has rendered the texts. Later calls
    // only read the vector, which is why the copy below needs no lock.
    std::call_once(rendered_, [this] {
        _pemCertificates.reserve(certificates_.size());
        for (const auto& certificate : certificates_) {
            // A certificate that cannot be written adds "" instead of being skipped, so positions
            // still match certificates_.
            _pemCertificates.push_back(getInPemFormat(certificate.get()));
        }
    });
    return _pemCertificates;
}

std::string CertificateDataImpl::getInPemFormat(const X509* certificate) {
    if (certificate == nullptr) {
        VYN_LOG_WARNING(kLogger) << "The provided X509 pointer is NULL";
        return "";
    }
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        VYN_LOG_ERROR(kLogger) << "Could not create BIO to convert X509 Certificate into PEM";
        return "";
    }
    if (PEM_write_bio_X509(bio, certificate) != 1) {
        BIO_free(bio);
        VYN_LOG_ERROR(kLogger) << "Could not write on the BIO to convert X509 Certificate into PEM";
        return "";
    }
    std::string text;
    char piece[kPemReadPiece];
    int read = 0;
    // A drained memory BIO ends the loop with a value of 0 or less. That is the normal end of the
    // text, so only -2, an unsupported operation, is treated as an error further down.
    while ((read = BIO_read(bio, piece, kPemReadPiece)) > 0) {
        text.append(piece, static_cast<size_t>(read));
    }
    if (BIO_free(bio) != 1) {
        VYN_LOG_WARNING(kLogger) << "Call to BIO_free() failed";
    }
    if (read == -2) {
        VYN_LOG_ERROR(kLogger) << "Could not read from the BIO to convert X509 Certificate into PEM,operation is not "
                                  "implemented in the specific BIO type";
        return "";
    }
    return text;
}

void CertificateDataImpl::parseSubjectCNField(const X509* certificate, std::string& commonName) {
    if (certificate == nullptr) {
        VYN_LOG_WARNING(kLogger) << "The provided X509 pointer is NULL";
        return;
    }
    const X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr) {
        VYN_LOG_WARNING(kLogger) << "subject is NULL";
        return;
    }
    // With a null buffer the call only reports the length, without the terminating zero; it is
    // negative when the subject has no common name, and `commonName` then stays as it was.
    const int length = X509_NAME_get_text_by_NID(subject, NID_commonName, nullptr, 0);
    VYN_LOG_DEBUG(kLogger) << "size of Subject CN field : " << length;
    if (length > 0) {
        // One more byte for the zero that the second call writes: a name of 11 characters needs a
        // buffer of 12.
        std::string buffer(static_cast<size_t>(length) + 1, '\0');
        X509_NAME_get_text_by_NID(subject, NID_commonName, buffer.data(), length + 1);
        // NOLINTNEXTLINE(readability-redundant-string-cstr): the text ends at the first zero byte.
        commonName.assign(buffer.c_str());
    }
    VYN_LOG_DEBUG(kLogger) << "Subject CN field : " << log::pii(commonName);
}

std::shared_ptr<CertificateData> CertificateDataFactory::buildCertificateData(const X509_STORE_CTX* context) {
    return std::make_shared<CertificateDataImpl>(context);
}

std::shared_ptr<CertificateData> CertificateDataFactory::buildCertificateData(const X509* certificate) {
    return std::make_shared<CertificateDataImpl>(certificate);
}

std::shared_ptr<CertificateData> CertificateDataFactory::buildCertificateData(
    const std::shared_ptr<CertContainer>& container) {
    return std::make_shared<CertificateDataImpl>(container);
}

}  // namespace vyn::cert
