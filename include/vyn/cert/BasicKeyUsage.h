#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The key-usage extension's bits, one bit a usage. Callers ask for usages as a list of single values.
struct VYN_EXPORT BasicKeyUsage {
    enum Usage : std::uint32_t {
        DIGITAL_SIGNATURE = 1,
        NON_REPUDIATION = 2,
        KEY_ENCIPHERMENT = 4,
        DATA_ENCIPHERMENT = 8,
        KEY_AGREEMENT = 16,
        KEY_CERT_SIGN = 32,
        CRL_SIGN = 64,
        ENCIPHER_ONLY = 128,
        DECIPHER_ONLY = 256,
    };
};

/// The name of a single usage; any other value, a combination included, as its number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, BasicKeyUsage::Usage usage);

}  // namespace vyn::cert
