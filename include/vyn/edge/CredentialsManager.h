#pragma once

#include <memory>

#include "vyn/framework/Export.h"

namespace vyn::edge {

struct Credentials;

/// The host's source of the credentials that the edge server is asked with. Called on the threads that fetch
/// the edge configuration (host threads and the shared pool); calls must not block for long and must not call
/// back into the global edge state.
class VYN_EXPORT CredentialsManager {
public:
    CredentialsManager() = default;
    CredentialsManager(const CredentialsManager&) = default;
    CredentialsManager& operator=(const CredentialsManager&) = default;
    virtual ~CredentialsManager();

    virtual std::shared_ptr<Credentials> getCredentials() = 0;
    /// An edge server accepted these credentials.
    virtual void setVerifiedCredentials(std::shared_ptr<Credentials> credentials) = 0;
    /// An edge server refused these credentials, or their token proved unusable.
    virtual void setUnverifiedCredentials(std::shared_ptr<Credentials> credentials) = 0;
    virtual bool isInitialized() = 0;
};

}  // namespace vyn::edge
