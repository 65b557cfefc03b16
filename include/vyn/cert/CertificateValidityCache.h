#pragma once

#include <map>
#include <set>
#include <string>

#include "vyn/cert/CertStatus.h"
#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// What was decided about certificates in this process, keyed by fingerprint: the valid certificates the host
/// accepted, and the invalid ones accepted or rejected, each with the statuses of that decision. Nothing is
/// persisted and nothing expires. Safe on any thread; each cache has its own lock and no operation holds two.
///
/// A fingerprint is the SHA-1 digest of the DER form, each byte as two lower-case hexadecimal digits followed by
/// one blank ("0a ff ... "). A certificate whose fingerprint cannot be made is never stored and never found.
class VYN_EXPORT CertificateValidityCache {
public:
    CertificateValidityCache() = delete;

    static std::string generateFingerprint(const X509* certificate);
    /// "" after an error line when the digest fails.
    static std::string generateFingerprint(const X509* certificate, const EVP_MD* digest);

    static void addAcceptedValidCertificate(const X509* certificate);
    /// Merges: the entry's statuses become the union of the old and the new.
    static void addAcceptedInvalidCertificate(const X509* certificate, CertStatus::Status status);
    static void addAcceptedInvalidCertificate(const std::string& fingerprint,
                                              const std::set<CertStatus::Status>& statuses);
    static void addRejectedInvalidCertificate(const X509* certificate, CertStatus::Status status);
    static void addRejectedInvalidCertificate(const std::string& fingerprint,
                                              const std::set<CertStatus::Status>& statuses);

    static bool findInAcceptedValidCache(const std::string& fingerprint);
    static bool findInAcceptedValidCache(const X509* certificate);
    static std::set<CertStatus::Status> getAcceptedInvalidCacheValue(const X509* certificate);
    static std::set<CertStatus::Status> getAcceptedInvalidCacheValue(const std::string& fingerprint);
    static std::set<CertStatus::Status> getRejectedInvalidCacheValue(const X509* certificate);
    static std::set<CertStatus::Status> getRejectedInvalidCacheValue(const std::string& fingerprint);
    static std::set<std::string> getAcceptedValidFingerprints();

    static void removeFromAcceptedInvalidCache(const X509* certificate);
    static void removeFromAcceptedInvalidCache(const std::string& fingerprint);
    static void removeFromRejectedInvalidCache(const X509* certificate);
    static void removeFromRejectedInvalidCache(const std::string& fingerprint);

    /// True when the certificate was accepted as valid, or accepted while invalid under whatever statuses.
    static bool verifyAcceptedCertificate(const X509* certificate);

    /// Empties all three caches, one after another.
    static void clear();
    static void clearAcceptedInvalidCerts();
};

/// The host's two ways to forget decisions.
class VYN_EXPORT CertCacheInterface {
public:
    CertCacheInterface() = delete;
    static void clearAcceptedInvalidCerts();
    /// Empties every cache, the accepted valid certificates included.
    static void clearInvalidCertificateCache();
};

}  // namespace vyn::cert
