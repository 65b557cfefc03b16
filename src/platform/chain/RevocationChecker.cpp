/*
 * Decides whether a certificate is revoked from signed OCSP answers and CRLs, and remembers an
 * answer until its next update. A check looks in the cache first, then asks the OCSP locations in
 * turn, and turns to the CRL locations only if none of those gave a usable answer. Both paths test
 * signature, dates and coverage; whatever fails a test counts as no answer, so the next location
 * is tried. The mutex guards just the cache and is not held during a fetch.
 */
#include "platform/chain/RevocationChecker.h"

#include <openssl/err.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "framework/util/CHandle.h"
#include "platform/chain/CertificateText.h"
#include "platform/chain/UrlFetcher.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Clock.h"
#include "vyn/framework/Mutex.h"

namespace vyn::platform::chain {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.platform.chain");

/// Allowance for a responder whose clock runs a little ahead of ours.
constexpr std::time_t kClockSkewSeconds = 300;

using CertIdPtr = CHandle<OCSP_CERTID, OCSP_CERTID_free>;
using OcspRequestPtr = CHandle<OCSP_REQUEST, OCSP_REQUEST_free>;
using OcspResponsePtr = CHandle<OCSP_RESPONSE, OCSP_RESPONSE_free>;
using BasicResponsePtr = CHandle<OCSP_BASICRESP, OCSP_BASICRESP_free>;
using CrlPtr = CHandle<X509_CRL, X509_CRL_free>;
using IdpPtr = CHandle<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free>;
using BioPtr = CHandle<BIO, BIO_free>;

struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_free(stack); }
};
using X509StackView = std::unique_ptr<STACK_OF(X509), X509StackFree>;  // holds no references of its own

// Joins two SHA-256 digests into a 64-byte binary key. The issuer is part of it because an answer
// is one issuer's word: the same certificate checked against another issuer gets its own entry.
std::string digestKey(X509* certificate, X509* issuer) {
    unsigned char digest[2 * EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    unsigned int issuerLength = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    X509_digest(issuer, EVP_sha256(), digest + length, &issuerLength);
    return std::string(reinterpret_cast<const char*>(digest), length + issuerLength);
}

/// This update not in the future, next update (when given) not in the past.
bool isCurrent(const ASN1_TIME* thisUpdate, const ASN1_TIME* nextUpdate) {
    std::time_t now = wallNowSeconds();
    std::time_t ahead = now + kClockSkewSeconds;
    // X509_cmp_time gives -1 for earlier or equal, 1 for later and 0 for an unreadable time, so
    // testing for the exact value also refuses unreadable dates. With now at 1000, a this-update
    // of 1200 passes (the limit is 1300) and 1301 fails; a next update of 1000 has already run
    // out, as the allowance covers only the start.
    if (thisUpdate == nullptr || X509_cmp_time(thisUpdate, &ahead) != -1) {
        return false;
    }
    return nextUpdate == nullptr || X509_cmp_time(nextUpdate, &now) == 1;
}

bool isCa(X509* certificate) {
    return X509_check_ca(certificate) != 0;
}

/// The responder that signed an OCSP answer may be the issuer, or a certificate the issuer made for that purpose.
bool isAuthorisedResponder(X509* signer, X509* issuer) {
    if (X509_cmp(signer, issuer) == 0) {
        return true;
    }
    if (!issuedBy(signer, issuer) || (X509_get_extended_key_usage(signer) & XKU_OCSP_SIGN) == 0) {
        return false;
    }
    // OCSP_NOVERIFY in askOcsp leaves the delegated signer's dates unchecked, so they are compared
    // here, without the clock allowance.
    std::time_t now = wallNowSeconds();
    return X509_cmp_time(X509_get0_notBefore(signer), &now) == -1 &&
           X509_cmp_time(X509_get0_notAfter(signer), &now) == 1;
}

/// Whether this CRL speaks for every certificate of the issuer's kind that it could list.
bool crlCovers(X509_CRL* crl, X509* certificate) {
    // A delta CRL lists changes since a base CRL, so a certificate missing from it may still be
    // revoked.
    if (X509_CRL_get_ext_by_NID(crl, NID_delta_crl, -1) >= 0) {
        return false;
    }
    int critical = 0;
    IdpPtr point(static_cast<ISSUING_DIST_POINT*>(
        X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &critical, nullptr)));
    if (!point) {
        return critical == -1;  // -1: absent; anything else: present but unreadable
    }
    // A CRL limited to some reasons or to attribute certificates cannot clear a certificate, and
    // an indirect one may hold entries of other issuers.
    if (point->onlysomereasons != nullptr || point->indirectCRL || point->onlyattr) {
        return false;
    }
    // A list for end-entity certificates says nothing about a CA, and one for CAs nothing about a
    // leaf; absence from the wrong list would otherwise read as good.
    if (point->onlyuser && isCa(certificate)) {
        return false;
    }
    return !(point->onlyCA && !isCa(certificate));
}

CrlPtr parseCrl(const std::string& body) {
    const auto* data = reinterpret_cast<const unsigned char*>(body.data());
    CrlPtr crl(d2i_X509_CRL(nullptr, &data, static_cast<long>(body.size())));
    if (!crl) {
        // d2i moves `data`, not the body, so the PEM attempt starts from the first byte again. If
        // both fail the result is null.
        BioPtr bio(BIO_new_mem_buf(body.data(), static_cast<int>(body.size())));
        crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
    }
    return crl;
}
}  // namespace

RevocationChecker::Status RevocationChecker::check(X509* certificate, X509* issuer, bool network,
                                                   std::chrono::steady_clock::time_point deadline) {
    const std::string key = digestKey(certificate, issuer);
    // Tests whether there is an answer, not what it says: a cached false means not revoked and
    // returns Good without a fetch.
    if (auto revoked = cached(key)) {
        return *revoked ? Status::Revoked : Status::Good;
    }
    std::vector<std::string> ocsp = accessLocations(certificate, NID_ad_OCSP);
    std::vector<std::string> crls = crlLocations(certificate);
    if (ocsp.empty() && crls.empty()) {
        return Status::NoUrl;
    }
    if (!network) {
        return Status::Offline;
    }
    ocsp.resize(std::min(ocsp.size(), kMaxUrlsPerKind));
    crls.resize(std::min(crls.size(), kMaxUrlsPerKind));
    std::optional<Fetched> answer;
    for (const std::string& url : ocsp) {
        // The assignment is tested for presence, so an answer of not revoked ends the search too,
        // and the CRLs are then not asked.
        if ((answer = askOcsp(url, certificate, issuer, deadline))) {
            break;
        }
    }
    for (std::size_t i = 0; !answer && i < crls.size(); ++i) {
        answer = askCrl(crls[i], certificate, issuer, deadline);
    }
    if (!answer) {
        return Status::Offline;
    }
    remember(key, *answer);
    return answer->revoked ? Status::Revoked : Status::Good;
}

std::optional<bool> RevocationChecker::cached(const std::string& key) {
    ScopedLock lock(mutex_);
    auto found = answers_.find(key);
    if (found == answers_.end()) {
        return std::nullopt;
    }
    if (found->second.expires <= Clock::wallNow()) {
        answers_.erase(found);
        return std::nullopt;
    }
    return found->second.revoked;
}

void RevocationChecker::remember(const std::string& key, const Fetched& answer) {
    if (!answer.nextUpdate) {
        return;
    }
    ScopedLock lock(mutex_);
    // Expired entries go first. If 4096 live ones remain, the one with the lowest key is dropped,
    // which is an arbitrary choice and not the oldest; the cost is a later fetch.
    if (answers_.size() >= kMaxCachedAnswers) {
        const auto now = Clock::wallNow();
        std::erase_if(answers_, [now](const auto& entry) { return entry.second.expires <= now; });
        if (answers_.size() >= kMaxCachedAnswers) {
            answers_.erase(answers_.begin());
        }
    }
    answers_[key] = Answer{answer.revoked, *answer.nextUpdate};
}

std::optional<RevocationChecker::Fetched> RevocationChecker::askOcsp(const std::string& url, X509* certificate,
                                                                     X509* issuer,
                                                                     std::chrono::steady_clock::time_point deadline) {
    // SHA-1 only identifies the issuer in this id and signs nothing; the same id finds the status
    // in the reply.
    CertIdPtr id(OCSP_cert_to_id(EVP_sha1(), certificate, issuer));
    OcspRequestPtr request(OCSP_REQUEST_new());
    if (!id || !request || OCSP_request_add0_id(request.get(), OCSP_CERTID_dup(id.get())) == nullptr ||
        OCSP_request_add1_nonce(request.get(), nullptr, -1) != 1) {
        return std::nullopt;
    }
    unsigned char* der = nullptr;
    const int length = i2d_OCSP_REQUEST(request.get(), &der);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string body(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);

    auto reply = UrlFetcher::fetch({url, std::move(body), "application/ocsp-request", kMaxOcspBytes, deadline});
    if (!reply) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(reply->data());
    OcspResponsePtr response(d2i_OCSP_RESPONSE(nullptr, &data, static_cast<long>(reply->size())));
    if (!response || OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        VYN_LOG_INFO(kLogger) << "No usable OCSP answer from " << log::pii(url);
        return std::nullopt;
    }
    BasicResponsePtr basic(OCSP_response_get1_basic(response.get()));
    if (!basic) {
        return std::nullopt;
    }
    const int nonce = OCSP_check_nonce(request.get(), basic.get());
    X509StackView helpers(sk_X509_new_null());
    X509* signer = nullptr;
    // A nonce result of -1 means the responder sent none back, which is accepted; 0 is a mismatch
    // and is refused. OCSP_NOVERIFY skips building a chain for the signer but still checks the
    // signature, so isAuthorisedResponder has to decide whether the signer may speak for the
    // issuer. The issuer is in `helpers` because a reply may leave out its signer's certificate.
    if ((nonce <= 0 && nonce != -1) || !helpers || sk_X509_push(helpers.get(), issuer) <= 0 ||
        OCSP_basic_verify(basic.get(), helpers.get(), nullptr, OCSP_NOVERIFY) != 1 ||
        OCSP_resp_get0_signer(basic.get(), &signer, helpers.get()) != 1 || signer == nullptr ||
        !isAuthorisedResponder(signer, issuer)) {
        // Errors left on the thread's OpenSSL queue could be taken for the failure of a later,
        // unrelated call.
        ERR_clear_error();
        VYN_LOG_WARNING(kLogger) << "An OCSP answer from " << log::pii(url) << " is not signed by its issuer";
        return std::nullopt;
    }
    int status = 0;
    int reason = 0;
    ASN1_GENERALIZEDTIME* revokedAt = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    if (OCSP_resp_find_status(basic.get(), id.get(), &status, &reason, &revokedAt, &thisUpdate, &nextUpdate) != 1 ||
        !isCurrent(thisUpdate, nextUpdate) || status == V_OCSP_CERTSTATUS_UNKNOWN) {
        VYN_LOG_INFO(kLogger) << "The OCSP answer from " << log::pii(url) << " does not tell about this certificate";
        return std::nullopt;
    }
    return Fetched{status == V_OCSP_CERTSTATUS_REVOKED, toTimePoint(nextUpdate)};
}

std::optional<RevocationChecker::Fetched> RevocationChecker::askCrl(const std::string& url, X509* certificate,
                                                                    X509* issuer,
                                                                    std::chrono::steady_clock::time_point deadline) {
    auto reply = UrlFetcher::fetch({url, std::nullopt, {}, kMaxCrlBytes, deadline});
    if (!reply) {
        return std::nullopt;
    }
    CrlPtr crl = parseCrl(*reply);
    EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
    // X509_get_key_usage gives all bits set when the extension is absent, so that test refuses
    // only an issuer that has the extension without CRL signing.
    if (!crl || issuerKey == nullptr ||
        X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(issuer)) != 0 ||
        (X509_get_key_usage(issuer) & KU_CRL_SIGN) == 0 || X509_CRL_verify(crl.get(), issuerKey) != 1) {
        ERR_clear_error();
        VYN_LOG_WARNING(kLogger) << "The CRL at " << log::pii(url) << " is not signed by its issuer";
        return std::nullopt;
    }
    if (!isCurrent(X509_CRL_get0_lastUpdate(crl.get()), X509_CRL_get0_nextUpdate(crl.get())) ||
        !crlCovers(crl.get(), certificate)) {
        VYN_LOG_INFO(kLogger) << "The CRL at " << log::pii(url) << " does not tell about this certificate";
        return std::nullopt;
    }
    X509_REVOKED* entry = nullptr;
    // OpenSSL gives 2, not 1, for an entry marked removeFromCRL, so such a certificate counts as
    // not revoked.
    const bool revoked = X509_CRL_get0_by_cert(crl.get(), &entry, certificate) == 1;
    return Fetched{revoked, toTimePoint(X509_CRL_get0_nextUpdate(crl.get()))};
}

}  // namespace vyn::platform::chain
