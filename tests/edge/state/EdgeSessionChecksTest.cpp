/*
 * Checks the free functions that judge credentials and configurations and that hand new
 * credentials to a manager. The expiry checks compare stored seconds with the current time, so
 * those tests create a test clock first, which keeps the time still between computing an expiry
 * and checking it. The log is captured where a refusal should also say why.
 */
#include "edge/state/EdgeSessionChecks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/coreutils/QIVCoreUtils.h"
#include "support/LogCapture.h"
#include "support/clock/TestClock.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/CredentialsManager.h"

namespace vyn::edge {
namespace {

using ::testing::_;
using ::testing::StrictMock;

class MockCredentialsManager : public CredentialsManager {
public:
    MOCK_METHOD(std::shared_ptr<Credentials>, getCredentials, (), (override));
    MOCK_METHOD(void, setVerifiedCredentials, (std::shared_ptr<Credentials>), (override));
    MOCK_METHOD(void, setUnverifiedCredentials, (std::shared_ptr<Credentials>), (override));
    MOCK_METHOD(bool, isInitialized, (), (override));
};

std::int32_t nowSeconds() {
    return static_cast<std::int32_t>(QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds());
}

// Sets the cookie's expiry and the configuration's own expiry independently, so that a case can
// let either one decide alone. The cookie line is in the tab-separated Netscape format, with the
// expiry as its fifth field.
EdgeConfig configExpiring(long cookieExpiry, long configExpiry) {
    EdgeConfig config;
    config.addCookie(common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t" + std::to_string(cookieExpiry) + "\tX-Auth\tv"));
    config.setXAuthCookieExpiryTime(configExpiry);
    return config;
}

TEST(EdgeSessionChecksTest, CredentialChecksReadTheirFieldsAndRefuseNoCredentials) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    const std::shared_ptr<Credentials> none;
    // The six checks share one signature, so one loop covers them. Null credentials give false
    // everywhere, even for the expiry check, which gives true for empty credentials.
    for (const auto check : {isUsernameSet, isPasswordSet, isOAuthTokenSet, isOAuthTokenUnverified, isOAuthTokenExpired,
                             isAuthenticateError}) {
        EXPECT_FALSE(check(none));
    }
    EXPECT_TRUE(log.contains("Credentials are NULL"));

    TestClock clock;
    auto empty = std::make_shared<Credentials>();
    EXPECT_FALSE(isUsernameSet(empty));
    EXPECT_FALSE(isPasswordSet(empty));
    EXPECT_FALSE(isOAuthTokenSet(empty));
    EXPECT_TRUE(log.contains("Credentials token is empty"));
    EXPECT_TRUE(isOAuthTokenExpired(empty)) << "an expiry of 0 is expired";

    auto full = std::make_shared<Credentials>("user@corp.localhost", SecureString("pw"), SecureString("token"));
    full->tokenVerified = false;
    full->authenticateError = true;
    // One second ahead is still valid. After the clock moves by that second the expiry equals the
    // current time, and that counts as expired.
    full->tokenExpiryTime = nowSeconds() + 1;
    EXPECT_TRUE(isUsernameSet(full) && isPasswordSet(full) && isOAuthTokenSet(full));
    EXPECT_TRUE(isOAuthTokenUnverified(full));
    EXPECT_TRUE(isAuthenticateError(full));
    EXPECT_FALSE(isOAuthTokenExpired(full));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(isOAuthTokenExpired(full)) << "the expiry second itself is expired";
}

TEST(EdgeSessionChecksTest, AConfigurationExpiresWithItsCookieOrItsOwnTime) {
    TestClock clock;
    const std::int32_t now = nowSeconds();
    // Either time alone can expire the configuration once it is at or before now, as {now, 0} and
    // {0, now - 5} show. Values of 0 and -1 lie before now as well, yet they must not count as
    // expired.
    const struct {
        long cookie;
        long config;
        bool expired;
    } cases[] = {
        {0, 0, false},   {now, 0, true}, {now + 1, 0, false}, {0, now - 5, true}, {now + 1, now + 1, false},
        {-1, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isEdgeConfigExpired(configExpiring(c.cookie, c.config)), c.expired)
            << c.cookie - now << " " << c.config - now;
    }
    EXPECT_FALSE(isEdgeConfigExpired(EdgeConfig())) << "no cookie at all";
}

TEST(EdgeSessionChecksTest, NewCredentialsCarryNoTokenAndNeedAManager) {
    // A strict mock fails on any call without an expectation. That proves that the flag reaches
    // one setter and not the other, and that the call without a manager touches nothing.
    auto manager = std::make_shared<StrictMock<MockCredentialsManager>>();
    // The credentials are examined inside the call, where the manager receives them: user and
    // password are filled in and the token is left empty.
    EXPECT_CALL(*manager, setUnverifiedCredentials(_)).WillOnce([](const std::shared_ptr<Credentials>& credentials) {
        EXPECT_EQ(credentials->userName, "user");
        EXPECT_FALSE(credentials->password.isEmpty());
        EXPECT_TRUE(credentials->token.isEmpty());
    });
    setEdgeCredentials(manager, "user", SecureString("pw"), false);
    EXPECT_CALL(*manager, setVerifiedCredentials(_));
    setEdgeCredentials(manager, "user", SecureString("pw"), true);
    setEdgeCredentials(nullptr, "user", SecureString("pw"), true);
}

}  // namespace
}  // namespace vyn::edge
