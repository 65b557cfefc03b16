/*
 * Gives the result types of certificate verification a readable form for logs. Each enum has a
 * table of names fixed at compile time, and its stream operator looks the value up there. The
 * operators for whole results build on those for the enums, and on the one for status sets that
 * CertStatus.cpp defines.
 */
#include "vyn/cert/CertResult.h"

#include "framework/util/NameTable.h"
#include "vyn/cert/CertAcceptanceDecision.h"

namespace vyn::cert {
namespace {

// A value added to the enum needs an entry here as well, or printing it finds no name. The same
// goes for the tables below.
constexpr auto kResultNames = nameTable<CertResult::Result>({
    {CertResult::SUCCESS, "SUCCESS"},
    {CertResult::FAILURE, "FAILURE"},
    {CertResult::POLICY_NOT_ENFORCED_ERROR, "POLICY_NOT_ENFORCED_ERROR"},
});

constexpr auto kIdentifierNames = nameTable<CertIdentifierStatus::Status>({
    {CertIdentifierStatus::SUCCESS, "SUCCESS"},
    {CertIdentifierStatus::INTERNAL_ERROR, "INTERNAL_ERROR"},
    {CertIdentifierStatus::NO_MATCH_FOUND, "NO_MATCH_FOUND"},
    {CertIdentifierStatus::NO_IDENTITY_INFO_IN_CERT, "NO_IDENTITY_INFO_IN_CERT"},
});

constexpr auto kKeyUsageResultNames = nameTable<CertKeyUsageResult::Result>({
    {CertKeyUsageResult::SUCCESS, "SUCCESS"},
    {CertKeyUsageResult::NO_MATCHING_BASIC_KEY_USAGE_FOUND, "NO_MATCHING_BASIC_KEY_USAGE_FOUND"},
    {CertKeyUsageResult::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND, "NO_MATCHING_EXTENDED_KEY_USAGE_FOUND"},
    {CertKeyUsageResult::INTERNAL_ERROR, "INTERNAL_ERROR"},
});

constexpr auto kKeyStrengthResultNames = nameTable<CertKeyStrengthResult::Result>({
    {CertKeyStrengthResult::SUCCESS, "SUCCESS"},
    {CertKeyStrengthResult::FAILURE, "FAILURE"},
    {CertKeyStrengthResult::INTERNAL_ERROR, "INTERNAL_ERROR"},
});

constexpr auto kDecisionNames = nameTable<CertAcceptanceDecision::Decision>({
    {CertAcceptanceDecision::YES, "YES"},
    {CertAcceptanceDecision::NO, "NO"},
    {CertAcceptanceDecision::POLICY_ENFORCEMENT_ERROR, "POLICY_ENFORCEMENT_ERROR"},
    {CertAcceptanceDecision::UNKNOWN, "UNKNOWN"},
});

}  // namespace

// These enums are unscoped, so without an overload of its own a value would be printed as a bare
// number.
std::ostream& operator<<(std::ostream& os, CertResult::Result result) {
    return kResultNames.print(os, result);
}

std::ostream& operator<<(std::ostream& os, CertIdentifierStatus::Status status) {
    return kIdentifierNames.print(os, status);
}

std::ostream& operator<<(std::ostream& os, CertKeyUsageResult::Result result) {
    return kKeyUsageResultNames.printOrUnexpected(os, result);
}

std::ostream& operator<<(std::ostream& os, CertKeyStrengthResult::Result result) {
    return kKeyStrengthResultNames.printOrUnexpected(os, result);
}

std::ostream& operator<<(std::ostream& os, CertAcceptanceDecision::Decision decision) {
    return kDecisionNames.printOrUnexpected(os, decision);
}

// Streams the enum through its own operator, so a match on the identifier a reads [result :
// SUCCESS , matched ID : a].
std::ostream& operator<<(std::ostream& os, const CertIdentifierStatus& status) {
    return os << "[result : " << status.result << " , matched ID : " << status.matchedId << "]";
}

// Key usage and key strength results are left out; a failure of either shows only through the
// reasons, as WRONG_USAGE or WEAK_KEY.
std::ostream& operator<<(std::ostream& os, const CertResult& result) {
    return os << "[result : " << result.result << " , invalid reason : " << result.invalidReason
              << " , identifier validation : " << result.identifierValidation
              << " , fingerprint marked as valid : " << (result.fingerprintMarkedAsValid ? "true" : "false") << "]";
}

}  // namespace vyn::cert
