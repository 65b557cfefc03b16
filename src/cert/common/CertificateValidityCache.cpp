/*
 * Remembers, for the life of the process, which certificates were accepted or rejected, keyed by a
 * fingerprint of the whole certificate. There are three independent caches: accepted valid ones as
 * a plain set, and accepted and rejected invalid ones as maps from fingerprint to the statuses
 * seen. Adding to one removes nothing from the others, so a caller who changes a decision must
 * also remove the old entry. The public functions compute the fingerprint first and then go
 * through small helpers that hold one cache's lock for one operation. No function holds two of the
 * locks at once, so there is no lock order to keep.
 */
#include "vyn/cert/CertificateValidityCache.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using StatusSet = std::set<CertStatus::Status>;
using StatusMap = std::map<std::string, StatusSet>;

/// A cache and the lock that guards it.
template <class T>
struct Guarded {
    // Both members are references, so passing a Guarded by value copies no cache and every copy
    // locks the same mutex.
    Mutex& mutex;
    T& value VYN_GUARDED_BY(mutex);
};

/// The three caches, each beside its lock. Built on first use and never destroyed, so that a host thread may
/// still ask during exit.
struct Caches {
    Mutex acceptedValidCertificatesMutex_;
    std::set<std::string> acceptedValidCertificates_ VYN_GUARDED_BY(acceptedValidCertificatesMutex_);
    Mutex acceptedInvalidCertificatesMutex_;
    StatusMap acceptedInvalidCertificates_ VYN_GUARDED_BY(acceptedInvalidCertificatesMutex_);
    Mutex rejectedInvalidCertificatesMutex_;
    StatusMap rejectedInvalidCertificates_ VYN_GUARDED_BY(rejectedInvalidCertificatesMutex_);
};

Caches& caches() {
    // The language makes this first initialisation thread-safe, and since the object is only
    // reached by pointer, no destructor is run for it at exit.
    static auto* instance = new Caches;
    return *instance;
}

// Hands out references without taking the lock; whoever receives them must lock `mutex` before
// touching `value`.
Guarded<std::set<std::string>> acceptedValid() {
    return {caches().acceptedValidCertificatesMutex_, caches().acceptedValidCertificates_};
}
Guarded<StatusMap> acceptedInvalid() {
    return {caches().acceptedInvalidCertificatesMutex_, caches().acceptedInvalidCertificates_};
}
Guarded<StatusMap> rejectedInvalid() {
    return {caches().rejectedInvalidCertificatesMutex_, caches().rejectedInvalidCertificates_};
}

// SHA-1 gives 20 bytes. Changing the digest changes every key, so fingerprints a host has stored
// as text would no longer match.
const EVP_MD* fingerprintDigest() {
    static const EVP_MD* const fingerprintDigest_ = EVP_sha1();
    return fingerprintDigest_;
}

// Adds to the statuses already there instead of replacing them: {A} followed by {B} leaves {A, B}.
void merge(Guarded<StatusMap> cache, const std::string& fingerprint, const StatusSet& statuses) {
    // An empty fingerprint means that hashing failed. Stored, it would be one key shared by all
    // certificates that could not be hashed.
    if (fingerprint.empty()) {
        return;
    }
    ScopedLock lock(cache.mutex);
    cache.value[fingerprint].insert(statuses.begin(), statuses.end());
}

// Uses find() so that a miss does not create an entry, and returns a copy because the set may
// change as soon as the lock is released. An empty result means that no status is on record.
StatusSet lookUp(Guarded<StatusMap> cache, const std::string& fingerprint) {
    ScopedLock lock(cache.mutex);
    auto found = cache.value.find(fingerprint);
    return found == cache.value.end() ? StatusSet{} : found->second;
}

// Erasing an unknown or empty fingerprint does nothing, so the remove functions need no check of
// their own.
void erase(Guarded<StatusMap> cache, const std::string& fingerprint) {
    ScopedLock lock(cache.mutex);
    cache.value.erase(fingerprint);
}

template <class T>
void empty(Guarded<T> cache) {
    ScopedLock lock(cache.mutex);
    cache.value.clear();
}

}  // namespace

std::string CertificateValidityCache::generateFingerprint(const X509* certificate) {
    return generateFingerprint(certificate, fingerprintDigest());
}

// Writes each digest byte as two lower-case hex digits and a space, so 20 bytes give 60
// characters, including a space at the end. Fingerprints passed in as text are compared exactly
// and must have this same form. Returns "" on null input or a failed digest.
std::string CertificateValidityCache::generateFingerprint(const X509* certificate, const EVP_MD* digest) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || digest == nullptr || X509_digest(certificate, digest, md, &length) != 1) {
        VYN_LOG_ERROR(kLogger) << "Could not generate fingerprint.";
        return "";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string fingerprint;
    fingerprint.reserve(static_cast<size_t>(length) * 3);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xa5 gives index 10, 'a', then index 5, '5', and so "a5 ".
        fingerprint += kDigits[md[i] >> 4];
        fingerprint += kDigits[md[i] & 0x0f];
        fingerprint += ' ';
    }
    return fingerprint;
}

void CertificateValidityCache::addAcceptedValidCertificate(const X509* certificate) {
    // Hashing is done before the lock is taken, which keeps the locked part down to the insertion.
    const std::string fingerprint = generateFingerprint(certificate);
    if (fingerprint.empty()) {
        return;
    }
    auto cache = acceptedValid();
    ScopedLock lock(cache.mutex);
    cache.value.insert(fingerprint);
}

void CertificateValidityCache::addAcceptedInvalidCertificate(const X509* certificate, CertStatus::Status status) {
    merge(acceptedInvalid(), generateFingerprint(certificate), {status});
}

void CertificateValidityCache::addAcceptedInvalidCertificate(const std::string& fingerprint,
                                                             const std::set<CertStatus::Status>& statuses) {
    merge(acceptedInvalid(), fingerprint, statuses);
}

void CertificateValidityCache::addRejectedInvalidCertificate(const X509* certificate, CertStatus::Status status) {
    merge(rejectedInvalid(), generateFingerprint(certificate), {status});
}

void CertificateValidityCache::addRejectedInvalidCertificate(const std::string& fingerprint,
                                                             const std::set<CertStatus::Status>& statuses) {
    merge(rejectedInvalid(), fingerprint, statuses);
}

// An empty fingerprint is never found, because addAcceptedValidCertificate refuses to store one.
bool CertificateValidityCache::findInAcceptedValidCache(const std::string& fingerprint) {
    auto cache = acceptedValid();
    ScopedLock lock(cache.mutex);
    return cache.value.count(fingerprint) != 0;
}

bool CertificateValidityCache::findInAcceptedValidCache(const X509* certificate) {
    const std::string fingerprint = generateFingerprint(certificate);
    return !fingerprint.empty() && findInAcceptedValidCache(fingerprint);
}

std::set<CertStatus::Status> CertificateValidityCache::getAcceptedInvalidCacheValue(const X509* certificate) {
    return lookUp(acceptedInvalid(), generateFingerprint(certificate));
}

std::set<CertStatus::Status> CertificateValidityCache::getAcceptedInvalidCacheValue(const std::string& fingerprint) {
    return lookUp(acceptedInvalid(), fingerprint);
}

std::set<CertStatus::Status> CertificateValidityCache::getRejectedInvalidCacheValue(const X509* certificate) {
    return lookUp(rejectedInvalid(), generateFingerprint(certificate));
}

std::set<CertStatus::Status> CertificateValidityCache::getRejectedInvalidCacheValue(const std::string& fingerprint) {
    return lookUp(rejectedInvalid(), fingerprint);
}

std::set<std::string> CertificateValidityCache::getAcceptedValidFingerprints() {
    auto cache = acceptedValid();
    ScopedLock lock(cache.mutex);
    // A copy made under the lock; later changes to the cache do not show in it.
    return cache.value;
}

void CertificateValidityCache::removeFromAcceptedInvalidCache(const X509* certificate) {
    erase(acceptedInvalid(), generateFingerprint(certificate));
}

void CertificateValidityCache::removeFromAcceptedInvalidCache(const std::string& fingerprint) {
    erase(acceptedInvalid(), fingerprint);
}

void CertificateValidityCache::removeFromRejectedInvalidCache(const X509* certificate) {
    erase(rejectedInvalid(), generateFingerprint(certificate));
}

void CertificateValidityCache::removeFromRejectedInvalidCache(const std::string& fingerprint) {
    erase(rejectedInvalid(), fingerprint);
}

// True if the certificate is in either accepted cache. The rejected cache is not consulted, so
// callers who care about rejections must ask for them separately.
bool CertificateValidityCache::verifyAcceptedCertificate(const X509* certificate) {
    const std::string fingerprint = generateFingerprint(certificate);
    if (fingerprint.empty()) {
        VYN_LOG_INFO(kLogger) << "Fingerprint was empty!";
        return false;
    }
    // This call takes and releases its own lock, so it is finished before the next cache is locked
    // below.
    if (findInAcceptedValidCache(fingerprint)) {
        return true;
    }
    {
        auto cache = acceptedInvalid();
        ScopedLock lock(cache.mutex);
        // The entry alone decides here, whatever statuses it holds; a caller who needs them uses
        // getAcceptedInvalidCacheValue.
        if (cache.value.count(fingerprint) != 0) {
            return true;
        }
    }
    VYN_LOG_INFO(kLogger) << "Fingerprint is not trusted!";
    return false;
}

// Empties the caches one after the other, so another thread may briefly see some cleared and
// others still filled.
void CertificateValidityCache::clear() {
    VYN_LOG_INFO(kLogger) << "Clearing accepted and rejected certificates from memory";
    empty(acceptedInvalid());
    empty(rejectedInvalid());
    empty(acceptedValid());
}

void CertificateValidityCache::clearAcceptedInvalidCerts() {
    VYN_LOG_INFO(kLogger) << "Clearing accepted invalid certificates from memory";
    empty(acceptedInvalid());
}

void CertCacheInterface::clearAcceptedInvalidCerts() {
    CertificateValidityCache::clearAcceptedInvalidCerts();
}

// Goes further than clearAcceptedInvalidCerts: it drops rejected and accepted valid certificates
// as well, so the host will be asked about all of them afresh.
void CertCacheInterface::clearInvalidCertificateCache() {
    CertificateValidityCache::clear();
}

}  // namespace vyn::cert
