#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The extended-key-usage purposes, one bit a purpose. Callers ask for purposes as a list of single values.
struct VYN_EXPORT ExtendedKeyUsage {
    enum Usage : std::uint32_t {
        SERVER_AUTH = 1,
        CLIENT_AUTH = 2,
        CODE_SIGNING = 4,
        EMAIL_PROTECTION = 8,
        IPSEC_END_SYSTEM = 16,
        IPSEC_TUNNEL = 32,
        IPSEC_USER = 64,
        TIME_STAMPING = 128,
        OCSP_SIGN = 256,
        DVCS = 512,
    };
};

/// The name of a single purpose; any other value, a combination included, as its number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, ExtendedKeyUsage::Usage usage);

}  // namespace vyn::cert
