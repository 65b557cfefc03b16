#pragma once

#include <cstdint>
#include <ostream>
#include <set>

#include "vyn/framework/Export.h"

namespace vyn::cert {

/// What can be wrong with a certificate. A certificate's state is a set of these, ordered by value.
class VYN_EXPORT CertStatus {
public:
    enum Status : std::int32_t {
        VALID = 0,
        INVALID_REVOKED = 1,
        INTERNAL_ERROR = 2,
        BASIC_CONSTRAINTS = 3,
        NO_REVOCATION_CHECK = 4,
        REVOCATION_OFFLINE = 5,
        UNTRUSTED_ROOT = 6,
        INVALID_SIGNATURE = 7,
        INVALID_CHAIN = 8,
        CN_NO_MATCH = 9,
        WRONG_USAGE = 10,
        EXPIRED = 11,
        INVALID_NAME = 12,
        INVALID_POLICY = 13,
        FAILED_TO_VERIFY_XMPP_SUBJECT_ALT_NAME = 14,  // reserved: no verifier reports it
        REVOCATION_STATUS_UNKNOWN = 15,
        INVALID_EXTENSION = 16,
        CTL_IS_NOT_VALID = 17,
        INVALID_NAME_CONSTRAINT = 18,
        POLICY_NO_ISSUANCE = 19,
        EXPLICIT_DISTRUST = 20,
        NOT_SUPPORTED_CRITICAL_EXT = 21,
        IS_PARTIAL_CHAIN = 22,
        CERT_TRUST_CYCLIC = 23,
        NO_TIME_VALID = 24,
        WEAK_KEY = 25,
        UNKNOWN = 26,
    };

    /// True for the empty set and for {VALID} alone; VALID beside any other status is a failure.
    static bool representsVerificationSuccess(const std::set<Status>& statuses);
};

using CertStatusSet = std::set<CertStatus::Status>;

/// The enumerator's name, or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, CertStatus::Status status);
/// "[UNTRUSTED_ROOT EXPIRED]", in ascending order; "[]" when empty.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const std::set<CertStatus::Status>& statuses);

}  // namespace vyn::cert
