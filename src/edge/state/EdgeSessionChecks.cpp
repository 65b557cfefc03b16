#include "edge/state/EdgeSessionChecks.h"

#include "common/email/EmailAddressParser.h"
#include "edge/model/XAuthCookie.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/CredentialsManager.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

bool present(const std::shared_ptr<Credentials>& credentials) {
    if (!credentials) {
        VYN_LOG_INFO(kLogger) << "Credentials are NULL";
    }
    return credentials != nullptr;
}

bool hasOrSays(bool set, const char* message) {
    if (!set) {
        VYN_LOG_INFO(kLogger) << message;
    }
    return set;
}

bool passed(long expiry, std::int64_t now) {
    return expiry >= 1 && expiry <= now;
}

}  // namespace

bool isUsernameSet(const std::shared_ptr<Credentials>& credentials) {
    return present(credentials) && hasOrSays(!credentials->userName.empty(), "Credentials username is empty");
}

bool isPasswordSet(const std::shared_ptr<Credentials>& credentials) {
    return present(credentials) && hasOrSays(!credentials->password.isEmpty(), "Credentials password is empty");
}

bool isOAuthTokenSet(const std::shared_ptr<Credentials>& credentials) {
    return present(credentials) && hasOrSays(!credentials->token.isEmpty(), "Credentials token is empty");
}

bool isOAuthTokenUnverified(const std::shared_ptr<Credentials>& credentials) {
    return present(credentials) && !credentials->tokenVerified;
}

bool isOAuthTokenExpired(const std::shared_ptr<Credentials>& credentials) {
    return present(credentials) && QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds() >= credentials->tokenExpiryTime;
}

bool isAuthenticateError(const std::shared_ptr<Credentials>& credentials) {
    return present(credentials) && credentials->authenticateError;
}

bool isEdgeConfigExpired(const EdgeConfig& config) {
    const long cookieExpiry = getXAuthCookie(config.getCookies()).getExpirationDate();
    const long configExpiry = config.getXAuthCookieExpiryTime();
    const std::int64_t now = static_cast<std::int32_t>(QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds());
    if (!passed(cookieExpiry, now) && !passed(configExpiry, now)) {
        return false;
    }
    VYN_LOG_WARNING(kLogger) << "Edge config is expired, currentTime:" << now
                             << ", expirationTimeInCookie: " << cookieExpiry
                             << ", expirationTimeInEdgeConfig: " << configExpiry;
    return true;
}

std::string userPart(const std::string& userName) {
    // The parser is left for the names that it warns about; for the others only the user part is built.
    if (const auto at = userName.rfind('@'); at != std::string::npos) {
        return userName.substr(0, at);
    }
    return common::EmailAddressParser(userName).getUsername();
}

void setEdgeCredentials(const std::shared_ptr<CredentialsManager>& manager, const std::string& userName,
                        const SecureString& password, bool verified) {
    if (!manager) {
        VYN_LOG_ERROR(kLogger) << "No credentials manager set, the edge credentials are dropped";
        return;
    }
    auto credentials = std::make_shared<Credentials>();
    credentials->userName = userName;
    credentials->password = password;
    if (verified) {
        manager->setVerifiedCredentials(std::move(credentials));
    } else {
        manager->setUnverifiedCredentials(std::move(credentials));
    }
}

}  // namespace vyn::edge
