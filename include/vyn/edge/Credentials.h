#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/framework/SecureString.h"

namespace vyn::edge {

/// What the client presents to the edge server: a user name, a password and a sign-on token. The host sets the
/// flags and the expiry; the global edge state reads them. No lock: whoever changes the fields must not do so
/// while another thread reads them, which is why the edge state builds a new object for every change.
struct VYN_EXPORT Credentials {
    std::string userName;  ///< may be in e-mail form
    SecureString password;
    SecureString token;         ///< empty when no token is set
    bool tokenVerified = true;  ///< the token is known to be good
    bool authenticateError = false;
    std::int32_t tokenExpiryTime = 0;  ///< seconds since 1970

    Credentials() = default;
    Credentials(const std::string& userName, const SecureString& password, const SecureString& token);

    /// With a token in `other`: whether both tokens are equal. Otherwise: whether the user names are equal
    /// ignoring ASCII case and the passwords are equal. Secrets compare as text up to their first NUL.
    bool isSameCredentials(const Credentials& other) const;
};

}  // namespace vyn::edge
