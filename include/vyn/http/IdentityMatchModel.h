#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::http {

/// How the TLS verification callback hands the server's expected identities to the certificate verifier.
enum class IdentityMatchModel : std::uint32_t {
    /// All identities go to the verifier as one list of reference identities. The default of every request.
    SOFT_MATCH = 0,
    /// The mandatory identity, and the server-name identity when there is one, go to the verifier apart from the
    /// list.
    STRICT_MATCH = 1,
};

/// Writes "SOFT_MATCH" or "STRICT_MATCH"; any other value writes nothing.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const IdentityMatchModel& model);

}  // namespace vyn::http
