/*
 * Names the certificate status values for logs and diagnostics, and defines which sets of them
 * count as a successful verification.
 */
#include "vyn/cert/CertStatus.h"

#include "framework/util/NameTable.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
// Looked up by value, so the order of entries does not have to follow the enum.
constexpr auto kStatusNames = nameTable<CertStatus::Status>({
    {S::VALID, "VALID"},
    {S::INVALID_REVOKED, "INVALID_REVOKED"},
    {S::INTERNAL_ERROR, "INTERNAL_ERROR"},
    {S::BASIC_CONSTRAINTS, "BASIC_CONSTRAINTS"},
    {S::NO_REVOCATION_CHECK, "NO_REVOCATION_CHECK"},
    {S::REVOCATION_OFFLINE, "REVOCATION_OFFLINE"},
    {S::UNTRUSTED_ROOT, "UNTRUSTED_ROOT"},
    {S::INVALID_SIGNATURE, "INVALID_SIGNATURE"},
    {S::INVALID_CHAIN, "INVALID_CHAIN"},
    {S::CN_NO_MATCH, "CN_NO_MATCH"},
    {S::WRONG_USAGE, "WRONG_USAGE"},
    {S::EXPIRED, "EXPIRED"},
    {S::INVALID_NAME, "INVALID_NAME"},
    {S::INVALID_POLICY, "INVALID_POLICY"},
    {S::FAILED_TO_VERIFY_XMPP_SUBJECT_ALT_NAME, "FAILED_TO_VERIFY_XMPP_SUBJECT_ALT_NAME"},
    {S::REVOCATION_STATUS_UNKNOWN, "REVOCATION_STATUS_UNKNOWN"},
    {S::INVALID_EXTENSION, "INVALID_EXTENSION"},
    {S::CTL_IS_NOT_VALID, "CTL_IS_NOT_VALID"},
    {S::INVALID_NAME_CONSTRAINT, "INVALID_NAME_CONSTRAINT"},
    {S::POLICY_NO_ISSUANCE, "POLICY_NO_ISSUANCE"},
    {S::EXPLICIT_DISTRUST, "EXPLICIT_DISTRUST"},
    {S::NOT_SUPPORTED_CRITICAL_EXT, "NOT_SUPPORTED_CRITICAL_EXT"},
    {S::IS_PARTIAL_CHAIN, "IS_PARTIAL_CHAIN"},
    {S::CERT_TRUST_CYCLIC, "CERT_TRUST_CYCLIC"},
    {S::NO_TIME_VALID, "NO_TIME_VALID"},
    {S::WEAK_KEY, "WEAK_KEY"},
    {S::UNKNOWN, "UNKNOWN"},
});

}  // namespace

// Both an empty set and one holding just VALID pass. VALID next to another status, such as
// EXPIRED, is a failure. Testing the size first also ensures there is an element to read.
bool CertStatus::representsVerificationSuccess(const std::set<Status>& statuses) {
    return statuses.empty() || (statuses.size() == 1 && *statuses.begin() == VALID);
}

std::ostream& operator<<(std::ostream& os, CertStatus::Status status) {
    return kStatusNames.printOrUnexpected(os, status);
}

// Prints in the set's own order, not the order of insertion, so equal sets give equal text. An
// empty set gives [].
std::ostream& operator<<(std::ostream& os, const std::set<CertStatus::Status>& statuses) {
    os << "[";
    // Empty for the first element and a space from then on, which keeps stray spaces away from the
    // brackets.
    const char* separator = "";
    for (auto status : statuses) {
        os << separator << status;
        separator = " ";
    }
    return os << "]";
}

}  // namespace vyn::cert
