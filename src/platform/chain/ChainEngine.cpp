/*
 * Builds a certificate chain for a leaf with OpenSSL, records what is wrong with it as trust bits
 * and reduces those to one policy code. buildChain verifies against the trust store and, while an
 * issuer is missing, gathers more certificates through missingIssuers and verifies again.
 * Verification errors are collected by collectError and translated by trustBitOf, and
 * checkRevocation adds its bits last. The policy methods read only the finished Chain. Builds
 * share the cache of fetched issuers, guarded by issuersMutex_.
 */
#include "platform/chain/ChainEngine.h"

#include <algorithm>
#include <optional>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include "platform/chain/CertificateText.h"
#include "platform/chain/TrustBits.h"
#include "platform/chain/UrlFetcher.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Clock.h"
#include "vyn/framework/Mutex.h"

namespace vyn::platform::chain {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.platform.chain");

using StoreContextPtr = CHandle<X509_STORE_CTX, X509_STORE_CTX_free>;
using Pkcs7Ptr = CHandle<PKCS7, PKCS7_free>;
using BioPtr = CHandle<BIO, BIO_free>;

// Frees the stack alone. buildChain needs this for its candidates, whose certificates belong to
// the caller or to its list of fetched ones.
struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_free(stack); }
};
/// A stack that lends its certificates: it holds no references of its own.
using X509StackView = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// Also drops one reference per certificate, as a stack from X509_STORE_CTX_get1_chain requires.
struct X509StackPopFree {
    void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_pop_free(stack, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackPopFree>;

// X509Ref releases a reference when it goes, so one is added first; without it the original
// owner's reference would be used up.
X509Ref share(X509* certificate) {
    X509_up_ref(certificate);
    return X509Ref(certificate);
}

/// The trust bit of an OpenSSL verification error; none for the errors that have no counterpart.
std::optional<std::uint32_t> trustBitOf(int error) {
    switch (error) {
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        // Dates that cannot be read count the same as dates that are out of range.
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return trust::kNotTimeValid;
        case X509_V_ERR_CERT_REVOKED:
            return trust::kRevoked;
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_NO_ISSUER_PUBLIC_KEY:
        // Keys and digests too weak for the level set in verifyOnce are treated like a bad
        // signature, so sslPolicyError reports them ahead of nearly everything else.
        case X509_V_ERR_EE_KEY_TOO_SMALL:
        case X509_V_ERR_CA_KEY_TOO_SMALL:
        case X509_V_ERR_CA_MD_TOO_WEAK:
        case X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM:
        case X509_V_ERR_SIGNATURE_ALGORITHM_MISMATCH:
            return trust::kNotSignatureValid;
        case X509_V_ERR_INVALID_PURPOSE:
        case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
            return trust::kNotValidForUsage;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return trust::kUntrustedRoot;
        case X509_V_ERR_PATH_LOOP:
            return trust::kCyclic;
        case X509_V_ERR_INVALID_EXTENSION:
        case X509_V_ERR_UNSUPPORTED_EXTENSION_FEATURE:
            return trust::kInvalidExtension;
        case X509_V_ERR_INVALID_POLICY_EXTENSION:
            return trust::kInvalidPolicyConstraints;
        case X509_V_ERR_NO_EXPLICIT_POLICY:
            return trust::kNoIssuanceChainPolicy;
        case X509_V_ERR_INVALID_CA:
        case X509_V_ERR_INVALID_NON_CA:
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        case X509_V_ERR_PATHLEN_INVALID_FOR_NON_CA:
        case X509_V_ERR_KU_KEY_CERT_SIGN_INVALID_FOR_NON_CA:
            return trust::kInvalidBasicConstraints;
        case X509_V_ERR_SUBTREE_MINMAX:
        case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
        case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
        case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
            return trust::kNotSupportedNameConstraint;
        case X509_V_ERR_PERMITTED_VIOLATION:
            return trust::kNotPermittedNameConstraint;
        case X509_V_ERR_EXCLUDED_VIOLATION:
            return trust::kExcludedNameConstraint;
        // This group does more than name a bit: partial() looks for it, so an error listed here
        // makes buildChain go looking for issuers.
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return trust::kPartialChain;
        case X509_V_ERR_CERT_REJECTED:
            return trust::kExplicitDistrust;
        case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
            return trust::kNotSupportedCriticalExtension;
        // buildChain turns an empty result into unmappedError, which sslPolicyError answers with
        // kFail unless the chain is also revoked or has a bad signature. An error code not listed
        // here is therefore never dropped.
        default:
            return std::nullopt;
    }
}

/// Records every error and lets the build go on, so that one build reports all of them.
extern "C" int collectError(int ok, X509_STORE_CTX* context) noexcept {
    if (ok == 0) {
        auto* errors = static_cast<std::vector<int>*>(X509_STORE_CTX_get_app_data(context));
        try {
            errors->push_back(X509_STORE_CTX_get_error(context));
        } catch (...) {
            // An exception must not pass through OpenSSL's C code. Returning 0 stops the
            // verification instead, and verifyOnce then records an unspecified error.
            return 0;
        }
    }
    return 1;
}

// Tries three encodings in turn: one DER certificate, a signed PKCS#7 bundle, then any number of
// PEM blocks. The first that yields a result wins, and a body in none of these forms gives an
// empty list.
std::vector<X509Ref> parseCertificates(const std::string& body) {
    std::vector<X509Ref> certificates;
    const auto* data = reinterpret_cast<const unsigned char*>(body.data());
    if (X509* single = d2i_X509(nullptr, &data, static_cast<long>(body.size()))) {
        certificates.emplace_back(single);
        return certificates;
    }
    // The decoder takes the address of this pointer and may move it, so the second attempt starts
    // from the beginning again.
    data = reinterpret_cast<const unsigned char*>(body.data());
    Pkcs7Ptr bundle(d2i_PKCS7(nullptr, &data, static_cast<long>(body.size())));
    if (bundle && PKCS7_type_is_signed(bundle.get()) && bundle->d.sign != nullptr) {
        STACK_OF(X509)* certs = bundle->d.sign->cert;
        for (int i = 0; i < sk_X509_num(certs); ++i) {
            // The bundle owns its certificates and is freed on return, so each one kept needs a
            // reference of its own.
            certificates.push_back(share(sk_X509_value(certs, i)));
        }
        return certificates;
    }
    BioPtr bio(BIO_new_mem_buf(body.data(), static_cast<int>(body.size())));
    while (X509* pem = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(pem);
    }
    // The PEM loop ends by failing to find another block, which leaves an error in the thread's
    // queue even after a good read.
    ERR_clear_error();
    return certificates;
}

// Compares the certificates themselves, not their addresses, so two separately decoded copies
// count as the same one.
bool contains(const std::vector<X509Ref>& certificates, X509* certificate) {
    return std::any_of(certificates.begin(), certificates.end(),
                       [certificate](const X509Ref& known) { return X509_cmp(known.get(), certificate) == 0; });
}

bool isTimeValid(X509* certificate) {
    std::time_t now = wallNowSeconds();
    // X509_cmp_time gives -1 for a time at or before now, 1 for a later one and 0 for one it
    // cannot read. A certificate is thus valid from the very second of notBefore, no longer valid
    // at the second of notAfter, and not valid when either date is malformed.
    return X509_cmp_time(X509_get0_notBefore(certificate), &now) == -1 &&
           X509_cmp_time(X509_get0_notAfter(certificate), &now) == 1;
}
}  // namespace

// The outcome of one verification. While ran is false the other fields mean nothing; once it is
// true, chain holds at least the leaf, and errors lists what was reported, in order.
struct ChainEngine::Attempt {
    bool ran = false;
    std::vector<X509Ref> chain;
    std::vector<int> errors;

    bool partial() const {
        return std::any_of(errors.begin(), errors.end(),
                           [](int error) { return trustBitOf(error) == trust::kPartialChain; });
    }
};

std::shared_ptr<ChainEngine> ChainEngine::systemEngine() {
    // The pointer is never deleted, so the engine outlives static destruction and threads still
    // running at exit can use it.
    static auto* engine = new std::shared_ptr<ChainEngine>(std::make_shared<ChainEngine>(TrustStore::system()));
    return *engine;
}

ChainEngine::ChainEngine(std::shared_ptr<const TrustStore> trustStore) : trustStore_(std::move(trustStore)) {}

// Runs one verification and copies its chain out as counted references, so the result outlives the
// context. It returns with ran still false when the context cannot be set up or OpenSSL reports an
// internal failure; buildChain then gives up.
ChainEngine::Attempt ChainEngine::verifyOnce(X509* leaf, STACK_OF(X509) * helpers) const {
    Attempt attempt;
    StoreContextPtr context(X509_STORE_CTX_new());
    if (!context || !trustStore_ || trustStore_->get() == nullptr ||
        X509_STORE_CTX_init(context.get(), trustStore_->get(), leaf, helpers) != 1) {
        return attempt;
    }
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_POLICY_CHECK);
    X509_VERIFY_PARAM_set_auth_level(parameters, 1);
    // Dates are judged by the same clock that isTimeValid uses, so the two cannot disagree about
    // what now is.
    X509_VERIFY_PARAM_set_time(parameters, wallNowSeconds());
    X509_STORE_CTX_set_verify_cb(context.get(), collectError);
    // The callback writes straight into this local list, which is sound because the context is
    // used for verification only within this call.
    X509_STORE_CTX_set_app_data(context.get(), &attempt.errors);

    const int verified = X509_verify_cert(context.get());
    // Errors left in the thread's queue would otherwise be taken for those of a later, unrelated
    // OpenSSL call.
    ERR_clear_error();
    if (verified < 0) {
        return attempt;
    }
    // The unspecified error has no trust bit, so it reaches the caller as unmappedError.
    if (verified == 0) {
        // Every error is let through, so a refusal means the build stopped early: what it did not check never passes.
        attempt.errors.push_back(X509_V_ERR_UNSPECIFIED);
    }
    X509StackPtr chain(X509_STORE_CTX_get1_chain(context.get()));
    for (int i = 0; i < sk_X509_num(chain.get()); ++i) {
        attempt.chain.push_back(share(sk_X509_value(chain.get(), i)));
    }
    if (attempt.chain.empty()) {
        // buildChain takes the last element without a test, so the chain must never be empty.
        attempt.chain.push_back(share(leaf));
    }
    attempt.ran = true;
    return attempt;
}

std::unique_ptr<Chain> ChainEngine::buildChain(X509* leaf, STACK_OF(X509) * helpers, const BuildOptions& options) {
    if (leaf == nullptr) {
        return nullptr;
    }
    // A single deadline is handed to every issuer fetch and revocation check, so the timeout is a
    // budget for the whole build and not for each request.
    const auto deadline = Clock::steadyNow() + options.urlRetrievalTimeout;
    // Copies the list but not the certificates, so that adding candidates leaves the caller's
    // stack unchanged.
    X509StackView candidates(helpers != nullptr ? sk_X509_dup(helpers) : sk_X509_new_null());
    if (!candidates) {
        return nullptr;
    }
    std::vector<X509Ref> fetched;  // keeps what `candidates` lends
    Attempt attempt = verifyOnce(leaf, candidates.get());
    for (int hop = 0; attempt.ran && attempt.partial() && hop < kMaxIssuerHops; ++hop) {
        bool added = false;
        for (X509Ref& issuer : missingIssuers(attempt.chain.back().get(), options.fetchIssuers, deadline)) {
            // Skipping what is already known lets the loop see that a round brought nothing new;
            // verifying again with the same candidates would give the same partial chain.
            if (X509_cmp(issuer.get(), leaf) == 0 || sk_X509_find(candidates.get(), issuer.get()) >= 0 ||
                contains(fetched, issuer.get())) {
                continue;
            }
            sk_X509_push(candidates.get(), issuer.get());
            fetched.push_back(std::move(issuer));
            added = true;
        }
        if (!added) {
            break;
        }
        attempt = verifyOnce(leaf, candidates.get());
    }
    if (!attempt.ran) {
        return nullptr;
    }

    auto chain = std::make_unique<Chain>();
    chain->certificates = std::move(attempt.chain);
    for (int error : attempt.errors) {
        if (auto bit = trustBitOf(error)) {
            chain->trustErrorStatus |= *bit;
        } else {
            VYN_LOG_INFO(kLogger) << "Chain error without a trust bit: " << X509_verify_cert_error_string(error);
            chain->unmappedError = true;
        }
    }
    for (const X509Ref& certificate : chain->certificates) {
        // Asking for the flags makes OpenSSL decode the extensions; EXFLAG_INVALID says that some
        // of them could not be.
        if ((X509_get_extension_flags(certificate.get()) & EXFLAG_INVALID) != 0) {
            chain->trustErrorStatus |= trust::kInvalidExtension;
        }
    }
    // An incomplete chain gets two more checks on its topmost certificate: its dates, and whether
    // its issuer already stands in the chain. With A and B issued by each other, the chain [leaf,
    // A, B] has B on top, and its issuer A is found among the candidates and in the chain, so it
    // is marked cyclic.
    if ((chain->trustErrorStatus & trust::kPartialChain) != 0) {
        X509* top = chain->certificates.back().get();
        if (!isTimeValid(top)) {
            chain->trustErrorStatus |= trust::kNotTimeValid;
        }
        for (int i = 0; i < sk_X509_num(candidates.get()); ++i) {
            X509* candidate = sk_X509_value(candidates.get(), i);
            if (X509_check_issued(candidate, top) == X509_V_OK && contains(chain->certificates, candidate)) {
                chain->trustErrorStatus |= trust::kCyclic;
            }
        }
    }
    // Runs after the search for issuers has ended, since each certificate is checked together with
    // the one above it.
    checkRevocation(*chain, options.fetchRevocation, deadline);
    return chain;
}

// Returns certificates served at the issuer URLs of `top`, from the cache or the network. Nothing
// here tests that they really issued it: they are only candidates, and the next verification
// decides which fit. Without `fetch` only cached ones are returned.
std::vector<X509Ref> ChainEngine::missingIssuers(X509* top, bool fetch,
                                                 std::chrono::steady_clock::time_point deadline) {
    std::vector<X509Ref> issuers;
    std::vector<std::string> urls = accessLocations(top, NID_ad_ca_issuers);
    // The limit comes before the test for fetchable URLs, so entries that cannot be fetched use up
    // places too.
    urls.resize(std::min<std::size_t>(urls.size(), RevocationChecker::kMaxUrlsPerKind));
    for (const std::string& url : urls) {
        if (!UrlFetcher::isFetchable(url)) {
            continue;
        }
        bool known = false;
        {
            ScopedLock lock(issuersMutex_);
            if (auto found = issuersByUrl_.find(url); found != issuersByUrl_.end()) {
                known = true;
                for (const X509Ref& certificate : found->second) {
                    // Each caller gets references of its own, so a later eviction cannot take the
                    // certificates away from a running build.
                    issuers.push_back(share(certificate.get()));
                }
            }
        }
        if (known || !fetch) {
            continue;
        }
        // No lock is held during the download, so a slow server does not hold up other builds. Two
        // builds may fetch the same URL at once; the later result replaces the earlier.
        auto body = UrlFetcher::fetch({url, std::nullopt, {}, kMaxIssuerBytes, deadline});
        std::vector<X509Ref> served = body ? parseCertificates(*body) : std::vector<X509Ref>{};
        // A failed or unreadable answer is not cached, so a later build asks again.
        if (served.empty()) {
            continue;
        }
        for (const X509Ref& certificate : served) {
            issuers.push_back(share(certificate.get()));
        }
        ScopedLock lock(issuersMutex_);
        if (issuersByUrl_.size() >= kMaxCachedIssuerUrls) {
            // Makes room by dropping whichever entry the map holds first; neither age nor use is
            // tracked.
            issuersByUrl_.erase(issuersByUrl_.begin());
        }
        issuersByUrl_[url] = std::move(served);
    }
    return issuers;
}

void ChainEngine::checkRevocation(Chain& chain, bool fetch, std::chrono::steady_clock::time_point deadline) {
    // The top is a root (its own issuer) or has no issuer at hand: either way nobody can speak for it here.
    for (std::size_t i = 0; i + 1 < chain.certificates.size(); ++i) {
        // Each certificate is checked against its direct issuer: three certificates make two
        // checks, 0 with 1 and 1 with 2. The loop does not stop at a revoked one, so the bits of
        // all checks add up.
        switch (revocation_.check(chain.certificates[i].get(), chain.certificates[i + 1].get(), fetch, deadline)) {
            case RevocationChecker::Status::Good:
                break;
            case RevocationChecker::Status::Revoked:
                chain.trustErrorStatus |= trust::kRevoked;
                break;
            case RevocationChecker::Status::NoUrl:
                chain.trustErrorStatus |= trust::kRevocationStatusUnknown;
                break;
            case RevocationChecker::Status::Offline:
                chain.trustErrorStatus |= trust::kRevocationStatusUnknown | trust::kOfflineRevocation;
                break;
        }
    }
}

// Reduces many bits to one code, so the order of the tests is the order of importance: a chain
// both revoked and expired gives kRevoked. Moving a test changes what callers see for chains with
// several faults.
std::uint32_t ChainEngine::sslPolicyError(const Chain& chain) {
    const std::uint32_t bits = chain.trustErrorStatus;
    constexpr std::uint32_t kNameConstraints = trust::kInvalidNameConstraints | trust::kNotSupportedNameConstraint |
                                               trust::kNotDefinedNameConstraint | trust::kNotPermittedNameConstraint |
                                               trust::kExcludedNameConstraint;
    if (chain.certificates.empty()) {
        return policy::kFail;
    }
    if ((bits & trust::kRevoked) != 0) {
        return policy::kRevoked;
    }
    if ((bits & trust::kNotSignatureValid) != 0) {
        return policy::kCertSignature;
    }
    // Stands above the remaining tests so that an error without a bit is not hidden behind a
    // lesser code, or lost altogether when no bit is set.
    if (chain.unmappedError) {
        return policy::kFail;
    }
    if ((bits & trust::kExplicitDistrust) != 0) {
        return policy::kExplicitDistrust;
    }
    if ((bits & (trust::kPartialChain | trust::kCyclic)) != 0) {
        return policy::kChaining;
    }
    if ((bits & trust::kUntrustedRoot) != 0) {
        return policy::kUntrustedRoot;
    }
    if ((bits & trust::kInvalidBasicConstraints) != 0) {
        return policy::kBasicConstraints;
    }
    if ((bits & kNameConstraints) != 0) {
        return policy::kInvalidName;
    }
    if ((bits & (trust::kInvalidPolicyConstraints | trust::kNoIssuanceChainPolicy)) != 0) {
        return policy::kInvalidPolicy;
    }
    if ((bits & (trust::kInvalidExtension | trust::kNotSupportedCriticalExtension)) != 0) {
        return policy::kCritical;
    }
    X509* leaf = chain.certificates.front().get();
    // verifyOnce asks for no particular purpose, so the leaf's is examined here. A leaf without an
    // extended key usage extension is unrestricted; one that has it must list server
    // authentication or any usage.
    const bool leafRestrictsPurpose = (X509_get_extension_flags(leaf) & EXFLAG_XKUSAGE) != 0 &&
                                      (X509_get_extended_key_usage(leaf) & (XKU_SSL_SERVER | XKU_ANYEKU)) == 0;
    if ((bits & trust::kNotValidForUsage) != 0 || leafRestrictsPurpose) {
        return policy::kWrongUsage;
    }
    if ((bits & trust::kNotTimeValid) != 0) {
        return policy::kExpired;
    }
    // An offline check sets both revocation bits, so this test must precede the next one, which
    // would otherwise answer for both cases.
    if ((bits & trust::kOfflineRevocation) != 0) {
        return policy::kRevocationOffline;
    }
    if ((bits & trust::kRevocationStatusUnknown) != 0) {
        return policy::kNoRevocationCheck;
    }
    return policy::kNone;
}

// Looks at this one bit alone: a revoked or expired chain whose basic constraints hold gives kNone
// here.
std::uint32_t ChainEngine::basicConstraintsPolicyError(const Chain& chain) {
    return (chain.trustErrorStatus & trust::kInvalidBasicConstraints) != 0 ? policy::kBasicConstraints : policy::kNone;
}

}  // namespace vyn::platform::chain
