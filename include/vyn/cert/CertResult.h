#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "vyn/cert/CertStatus.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The outcome of matching the certificate's names against the reference identifiers.
struct VYN_EXPORT CertIdentifierStatus {
    enum Status : std::int32_t {
        SUCCESS = 0,
        INTERNAL_ERROR = 1,
        NO_MATCH_FOUND = 2,
        NO_IDENTITY_INFO_IN_CERT = 3,
    };

    Status result = NO_MATCH_FOUND;
    std::string matchedId;  // the reference identifier that matched
};

/// The outcome of checking the required key usages against the leaf.
struct VYN_EXPORT CertKeyUsageResult {
    enum Result : std::int32_t {
        SUCCESS = 0,
        NO_MATCHING_BASIC_KEY_USAGE_FOUND = 1,
        NO_MATCHING_EXTENDED_KEY_USAGE_FOUND = 2,
        INTERNAL_ERROR = 3,
    };
};

/// The outcome of checking the leaf's public key against a minimum size.
struct VYN_EXPORT CertKeyStrengthResult {
    enum Result : std::int32_t {
        SUCCESS = 0,
        FAILURE = 1,
        INTERNAL_ERROR = 2,
    };
};

/// The outcome of one verification. A plain value; copies are independent.
struct VYN_EXPORT CertResult {
    enum Result : std::int32_t {
        SUCCESS = 0,
        FAILURE = 1,
        POLICY_NOT_ENFORCED_ERROR = 2,
    };

    Result result = FAILURE;
    /// Printed with the result and carried by every copy; the library itself never sets it.
    bool fingerprintMarkedAsValid = false;
    std::set<CertStatus::Status> invalidReason;
    CertIdentifierStatus identifierValidation;
    CertKeyUsageResult::Result keyUsageResult = CertKeyUsageResult::NO_MATCHING_BASIC_KEY_USAGE_FOUND;
    CertKeyStrengthResult::Result keyStrengthResult = CertKeyStrengthResult::FAILURE;
};

/// Name, or the bare number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, CertResult::Result result);
/// Name, or the bare number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, CertIdentifierStatus::Status status);
/// Name, or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, CertKeyUsageResult::Result result);
/// Name, or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, CertKeyStrengthResult::Result result);
/// "[result : SUCCESS , matched ID : host]"
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const CertIdentifierStatus& status);
/// Result, reasons, identifier validation and the fingerprint flag; the key checks are not printed.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const CertResult& result);

}  // namespace vyn::cert
