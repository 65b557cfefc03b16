#pragma once

#include <memory>
#include <string>

#include "vyn/edge/EdgeConfig.h"
#include "vyn/framework/SecureString.h"

namespace vyn::edge {

class CredentialsManager;
struct Credentials;

/// Checks of the credentials that a configuration request would send. Each accepts an empty pointer, logs
/// "Credentials are NULL" and answers false.
bool isUsernameSet(const std::shared_ptr<Credentials>& credentials);
bool isPasswordSet(const std::shared_ptr<Credentials>& credentials);
bool isOAuthTokenSet(const std::shared_ptr<Credentials>& credentials);
bool isOAuthTokenUnverified(const std::shared_ptr<Credentials>& credentials);
/// An expiry of 0 is in the past: a token without a known expiry counts as expired.
bool isOAuthTokenExpired(const std::shared_ptr<Credentials>& credentials);
bool isAuthenticateError(const std::shared_ptr<Credentials>& credentials);

/// The session cookie, or the configuration's own expiry, lies in the past (this second included); a value
/// below 1 is unknown and never expires.
bool isEdgeConfigExpired(const EdgeConfig& config);

/// The part of a user name before its last at sign, which the edge servers are asked with first; a name
/// without one stays whole.
std::string userPart(const std::string& userName);

/// Hands the host's manager new credentials without a token, as verified or unverified. Without a manager there
/// is nobody to tell, and nothing happens.
void setEdgeCredentials(const std::shared_ptr<CredentialsManager>& manager, const std::string& userName,
                        const SecureString& password, bool verified);

}  // namespace vyn::edge
