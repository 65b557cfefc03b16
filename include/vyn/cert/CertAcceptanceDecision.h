#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::cert {

/// Whether an invalid certificate is accepted after its policies, caches and the user have had their say.
struct VYN_EXPORT CertAcceptanceDecision {
    enum Decision : std::int32_t {
        YES = 0,
        NO = 1,
        POLICY_ENFORCEMENT_ERROR = 2,
        UNKNOWN = 3,
    };
};

/// Name, or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, CertAcceptanceDecision::Decision decision);

}  // namespace vyn::cert
