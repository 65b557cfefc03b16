/*
 * Judges a certificate by having the engine build its chain and turning the outcome into a set of
 * CertStatus values. Both public entry points take their own references to the certificates and
 * meet in the private verifyCertificate, which loads the chain, translates its trust bits and adds
 * the findings of two policies. An empty set means that nothing was found and becomes VALID only
 * at the end, so the steps before it must not add VALID themselves. A chain or policy step that
 * cannot be carried out makes INTERNAL_ERROR the whole answer.
 */
#include "cert/win32/Win32CertVerifier.h"

#include <array>
#include <utility>

#include <openssl/err.h>

#include "platform/chain/TrustBits.h"
#include "platform/logger/Log.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.win32");

namespace chain = platform::chain;
using S = CertStatus;

// The first value is a mask, and one status word can match several rows. Rows may share a status,
// as the name constraint rows do. The array size has to grow with the rows, or the code does not
// compile.
constexpr std::array<std::pair<std::uint32_t, S::Status>, 23> kTrustStatuses{{
    {chain::trust::kNotTimeValid, S::NO_TIME_VALID},
    {chain::trust::kRevoked, S::INVALID_REVOKED},
    {chain::trust::kNotSignatureValid, S::INVALID_SIGNATURE},
    {chain::trust::kNotValidForUsage, S::UNTRUSTED_ROOT},
    {chain::trust::kUntrustedRoot, S::UNTRUSTED_ROOT},
    {chain::trust::kRevocationStatusUnknown, S::REVOCATION_STATUS_UNKNOWN},
    {chain::trust::kCyclic, S::CERT_TRUST_CYCLIC},
    {chain::trust::kInvalidExtension, S::INVALID_EXTENSION},
    {chain::trust::kInvalidPolicyConstraints, S::INVALID_POLICY},
    {chain::trust::kInvalidBasicConstraints, S::BASIC_CONSTRAINTS},
    {chain::trust::kInvalidNameConstraints, S::INVALID_NAME_CONSTRAINT},
    {chain::trust::kNotSupportedNameConstraint, S::INVALID_NAME_CONSTRAINT},
    {chain::trust::kNotDefinedNameConstraint, S::INVALID_NAME_CONSTRAINT},
    {chain::trust::kNotPermittedNameConstraint, S::INVALID_NAME_CONSTRAINT},
    {chain::trust::kExcludedNameConstraint, S::INVALID_NAME_CONSTRAINT},
    {chain::trust::kPartialChain, S::IS_PARTIAL_CHAIN},
    {0x20000, S::CTL_IS_NOT_VALID},
    {0x40000, S::CTL_IS_NOT_VALID},
    {0x80000, S::CTL_IS_NOT_VALID},
    {chain::trust::kOfflineRevocation, S::REVOCATION_OFFLINE},
    {chain::trust::kNoIssuanceChainPolicy, S::POLICY_NO_ISSUANCE},
    {chain::trust::kExplicitDistrust, S::EXPLICIT_DISTRUST},
    {chain::trust::kNotSupportedCriticalExtension, S::NOT_SUPPORTED_CRITICAL_EXT},
}};

// These are whole codes compared for equality and not masks: 0x80092012 and 0x80092013 differ in
// one bit and mean different statuses. Each code stands here once, so the order of the rows does
// not matter.
constexpr std::array<std::pair<std::uint32_t, S::Status>, 20> kPolicyStatuses{{
    {0, S::VALID},
    {0x800B0101, S::EXPIRED},
    {0x800B0102, S::NO_TIME_VALID},
    {0x800B0103, S::WRONG_USAGE},
    {0x800B0105, S::WRONG_USAGE},
    {0x800B0106, S::WRONG_USAGE},
    {0x800B0109, S::UNTRUSTED_ROOT},
    {0x800B010A, S::INVALID_CHAIN},
    {0x800B010D, S::UNTRUSTED_ROOT},
    {0x800B010F, S::CN_NO_MATCH},
    {0x800B0110, S::WRONG_USAGE},
    {0x800B0113, S::INVALID_POLICY},
    {0x800B0114, S::INVALID_NAME},
    {0x80092010, S::INVALID_REVOKED},
    {0x80092012, S::NO_REVOCATION_CHECK},
    {0x80092013, S::REVOCATION_OFFLINE},
    {0x80096004, S::INVALID_SIGNATURE},
    {0x80096019, S::BASIC_CONSTRAINTS},
    {0x8, S::INVALID_SIGNATURE},
    {0x10, S::WRONG_USAGE},
}};

/// Hex as the platform prints its status words.
struct Hex {
    std::uint32_t value;
};
std::ostream& operator<<(std::ostream& os, Hex hex) {
    // std::hex stays set on a stream, so the old flags are put back; otherwise numbers logged
    // after this one would come out in hexadecimal too.
    const auto flags = os.flags();
    os << std::hex << hex.value;
    os.flags(flags);
    return os;
}
}  // namespace

// Defines the factory of the base class, so a program can link only one platform's definition of
// it.
std::shared_ptr<PlatformCertVerifier> PlatformCertVerifier::createInstance() {
    return std::make_shared<Win32CertVerifier>();
}

chain::ChainEngine& Win32CertVerifier::engine() {
    // The system's engine is taken at the first verification, not at construction, so that building a verifier loads
    // no trust store; it lives for the process, so the reference stays good.
    return engine_ ? *engine_ : *chain::ChainEngine::systemEngine();
}

std::set<CertStatus::Status> Win32CertVerifier::verifyCertificate(const X509* certificate) {
    CertificateContext context = createWindowsCertificateContext(certificate);
    if (!context) {
        VYN_LOG_ERROR(kLogger) << "Failed to convert to Windows Certificate Context " << ERR_peek_last_error();
        // Peeking leaves the error in OpenSSL's queue, where the caller can still read it.
        return {S::INTERNAL_ERROR};
    }
    return verifyCertificate(context, nullptr);
}

std::set<CertStatus::Status> Win32CertVerifier::verifyCertificate(const X509_STORE_CTX* context) {
    auto* storeContext = const_cast<X509_STORE_CTX*>(context);
    // A null context is turned into a null certificate here, because X509_STORE_CTX_get0_cert
    // would dereference it.
    CertificateContext leaf =
        createWindowsCertificateContext(context ? X509_STORE_CTX_get0_cert(storeContext) : nullptr);
    if (!leaf) {
        VYN_LOG_ERROR(kLogger) << "Failed to convert to Windows Certificate Context " << ERR_peek_last_error();
        return {S::INTERNAL_ERROR};
    }
    // The context is known not to be null from here on, since a null one has no leaf and has
    // already returned. This call must therefore stay below the leaf check.
    CertificateStore store = loadCAChainIntoMemory(X509_STORE_CTX_get0_untrusted(storeContext));
    if (!store) {
        VYN_LOG_ERROR(kLogger) << "Failed to load the untrusted chain into memory";
        return {S::INTERNAL_ERROR};
    }
    return verifyCertificate(leaf, store.get());
}

// A chain with the bit kNotTimeValid whose SSL policy answers 0x800B0109 gives {NO_TIME_VALID,
// UNTRUSTED_ROOT}, provided the other policy finds nothing. The additional store may be null, as
// it is when a lone certificate is verified.
std::set<CertStatus::Status> Win32CertVerifier::verifyCertificate(const CertificateContext& leaf,
                                                                  STACK_OF(X509) * additionalStore) {
    std::unique_ptr<Chain> chain;
    if (!loadCertificateChain(leaf, additionalStore, chain)) {
        VYN_LOG_ERROR(kLogger) << "Failed to load the certificate chain";
        return {S::INTERNAL_ERROR};
    }
    std::set<CertStatus::Status> statuses;
    if (chain->trustErrorStatus != 0) {
        statuses = convertCertificateVerificationError(chain->trustErrorStatus);
    }
    std::set<CertStatus::Status> policyStatuses = verifyPolicies(*chain);
    // No row of the policy table gives INTERNAL_ERROR, so this set can only mean that a policy
    // could not be evaluated. The trust statuses gathered so far are then dropped, as the
    // judgement is incomplete.
    if (policyStatuses == std::set<CertStatus::Status>{S::INTERNAL_ERROR}) {
        return policyStatuses;
    }
    statuses.merge(policyStatuses);
    if (statuses.empty()) {
        statuses.insert(S::VALID);
    }
    VYN_LOG_DEBUG(kLogger) << "Certificate validation response is "
                           << (CertStatus::representsVerificationSuccess(statuses) ? "'valid'" : "'invalid'");
    return statuses;
}

Win32CertVerifier::CertificateContext Win32CertVerifier::createWindowsCertificateContext(const X509* certificate) {
    if (certificate == nullptr) {
        VYN_LOG_ERROR(kLogger) << "Call to CertCreateCertificateContext failed; GetLastError returned "
                               << ERR_peek_last_error();
        return nullptr;
    }
    auto* shared = const_cast<X509*>(certificate);
    // The returned owner will give back one reference, so one is taken for it. Without this the
    // caller's certificate could be freed while still in use.
    X509_up_ref(shared);
    return CertificateContext(shared);
}

// No stack and an empty stack differ: null makes the whole verification an INTERNAL_ERROR, while
// an empty stack gives an empty store and the chain is built from the leaf without helpers.
Win32CertVerifier::CertificateStore Win32CertVerifier::loadCAChainIntoMemory(STACK_OF(X509) * untrusted) {
    if (untrusted == nullptr) {
        VYN_LOG_ERROR(kLogger) << "CA Parameter is NULL";
        return nullptr;
    }
    CertificateStore store(sk_X509_new_null());
    if (!store) {
        VYN_LOG_ERROR(kLogger) << "Could not Open CA Store " << ERR_peek_last_error();
        return nullptr;
    }
    for (int i = 0; i < sk_X509_num(untrusted); ++i) {
        X509* certificate = sk_X509_value(untrusted, i);
        // A failure in this loop ends the copying but not the verification: the store goes back
        // with the certificates added before it.
        if (certificate == nullptr) {
            VYN_LOG_ERROR(kLogger) << "Certificate is NULL";
            break;
        }
        CertificateContext context = createWindowsCertificateContext(certificate);
        if (!context) {
            VYN_LOG_ERROR(kLogger) << "Windows Certificate is NULL";
            break;
        }
        // A failed push takes no ownership, so the context still holds its reference and gives it
        // back when the loop is left.
        if (sk_X509_push(store.get(), context.get()) <= 0) {
            VYN_LOG_ERROR(kLogger) << "Could not add certificate to CA Memory Store";
            break;
        }
        static_cast<void>(context.release());  // the store holds the reference now
    }
    return store;
}

bool Win32CertVerifier::loadCertificateChain(const CertificateContext& leaf, STACK_OF(X509) * additionalStore,
                                             std::unique_ptr<Chain>& chain) {
    chain = engine().buildChain(leaf.get(), additionalStore, {.fetchIssuers = false, .fetchRevocation = true});
    if (!chain) {
        VYN_LOG_ERROR(kLogger) << "CertGetCertificateChain api failure error " << ERR_peek_last_error();
        return false;
    }
    VYN_LOG_INFO(kLogger) << "Certificate Chain status 0x" << Hex{chain->trustErrorStatus};
    // Only a missing issuer is worth a second attempt. Other trust errors are kept as they are and
    // reported by the caller.
    if ((chain->trustErrorStatus & chain::trust::kPartialChain) == 0) {
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "Trust Status indicates partial chain, attempting to get the chain allowing network "
                              "retrieval of certificate information";
    // The second chain replaces the first together with its trust bits. It is accepted even if it
    // is still partial, and the caller then reports IS_PARTIAL_CHAIN.
    chain = engine().buildChain(leaf.get(), additionalStore, {.fetchIssuers = true, .fetchRevocation = false});
    if (!chain) {
        VYN_LOG_ERROR(kLogger) << "CertGetCertificateChain api failure error " << ERR_peek_last_error();
        return false;
    }
    VYN_LOG_INFO(kLogger) << "Certificate Chain status 0x" << Hex{chain->trustErrorStatus};
    return true;
}

// An error from the SSL policy does not stop the basic constraints policy, so the answer can hold
// one status from each. An empty set means that both passed.
std::set<CertStatus::Status> Win32CertVerifier::verifyPolicies(const Chain& chain) {
    std::uint32_t policyError = 0;
    if (!verifySslPolicy(chain, policyError)) {
        VYN_LOG_ERROR(kLogger) << "Unable to verify SSL policy";
        return {S::INTERNAL_ERROR};
    }
    VYN_LOG_INFO(kLogger) << "SSL Policy status 0x" << Hex{policyError};
    std::set<CertStatus::Status> statuses;
    // An error of 0 is left out because its conversion is VALID, which would then stand beside
    // real errors in the merged set.
    if (policyError != 0) {
        statuses = convertPolicyVerificationError(policyError);
    }
    if (!verifyBasicPolicy(chain, policyError)) {
        VYN_LOG_ERROR(kLogger) << "Unable to verify BASIC policy";
        return {S::INTERNAL_ERROR};
    }
    VYN_LOG_INFO(kLogger) << "Basic Constraints Policy status 0x" << Hex{policyError};
    if (policyError != 0) {
        statuses.merge(convertPolicyVerificationError(policyError));
    }
    return statuses;
}

bool Win32CertVerifier::verifySslPolicy(const Chain& chain, std::uint32_t& policyError) {
    VYN_LOG_INFO(kLogger) << "Ignoring errors due to Invalid CN";
    // The policies need at least one certificate to judge. Returning false keeps an empty chain
    // from passing as one without policy errors.
    if (chain.certificates.empty()) {
        VYN_LOG_ERROR(kLogger) << "CertVerifyCertificateChainPolicy api failure error " << 0;
        return false;
    }
    policyError = chain::ChainEngine::sslPolicyError(chain);
    return true;
}

bool Win32CertVerifier::verifyBasicPolicy(const Chain& chain, std::uint32_t& policyError) {
    // The caller reuses the variable that held the SSL policy's error; clearing it keeps that
    // value from being taken for this policy's result.
    policyError = 0;
    if (chain.certificates.empty()) {
        VYN_LOG_ERROR(kLogger) << "CertVerifyCertificateChainPolicy api failure error " << 0;
        return false;
    }
    policyError = chain::ChainEngine::basicConstraintsPolicyError(chain);
    return true;
}

// All matching rows contribute, and the set removes duplicates: 0x60000 matches the rows 0x20000
// and 0x40000 but yields CTL_IS_NOT_VALID once.
std::set<CertStatus::Status> Win32CertVerifier::convertCertificateVerificationError(unsigned long trustErrorStatus) {
    if (trustErrorStatus == 0) {
        return {S::VALID};
    }
    std::set<CertStatus::Status> statuses;
    for (const auto& [bit, status] : kTrustStatuses) {
        if ((trustErrorStatus & bit) != 0) {
            statuses.insert(status);
        }
    }
    // UNKNOWN appears only if no row matched; an unlisted bit next to a listed one leaves no trace
    // in the answer.
    if (statuses.empty()) {
        statuses.insert(S::UNKNOWN);
    }
    return statuses;
}

// For example 0x800B0109 gives {UNTRUSTED_ROOT}, while 0x800B0104 has no row and gives {UNKNOWN},
// so an unlisted error is never taken for success.
std::set<CertStatus::Status> Win32CertVerifier::convertPolicyVerificationError(unsigned long policyError) {
    for (const auto& [error, status] : kPolicyStatuses) {
        if (policyError == error) {
            return {status};
        }
    }
    return {S::UNKNOWN};
}

}  // namespace vyn::cert
