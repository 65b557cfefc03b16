#pragma once

#include <string>

#include "vyn/framework/SecureString.h"

namespace vyn::edge {

/// What the library's own global edge state offers beyond its interface: handing credentials back to the host's
/// credentials manager, for example as unverified after an OAuth expiry.
class EdgeCredentialsSetter {
public:
    virtual ~EdgeCredentialsSetter() = default;
    virtual void setEdgeCredentials(const std::string& userName, const SecureString& password, bool verified) = 0;
};

}  // namespace vyn::edge
