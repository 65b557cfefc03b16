#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/netutils/IWendleCredentials.h"

namespace vyn::netutils::adapters {

/// The host product's credentials over the library's. A request given them shares them: a user name, password or
/// token changed later changes what the request sends, its authentication type does not. No lock.
class VYN_EXPORT WendleCredentials : public IWendleCredentials {
public:
    /// Empty user name, password and token; authentication type none.
    WendleCredentials();
    ~WendleCredentials() override;

    /// 0 none, 1 basic, 2 OAuth; any other value none.
    void setAuthenticationType(std::int32_t authenticationType) override;
    void setUserName(const std::string& userName) override;
    void setPassword(const std::string& password) override;
    void setToken(const std::string& token) override;

    std::shared_ptr<http::Credentials> getCredentials() const;
    http::AuthenticationType::Type getAuthenticationType() const;

private:
    const std::shared_ptr<http::Credentials> credentials_;
    http::AuthenticationType::Type authenticationType_ = http::AuthenticationType::NONE;
};

}  // namespace vyn::netutils::adapters
