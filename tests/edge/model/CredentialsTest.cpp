#include "vyn/edge/Credentials.h"

#include <gtest/gtest.h>

namespace vyn::edge {
namespace {

SecureString secret(const std::string& text) {
    return SecureString(text);
}

TEST(CredentialsTest, StartsVerifiedWithoutErrorOrExpiry) {
    const Credentials empty;
    const Credentials given("user", secret("pw"), secret("tok"));
    for (const Credentials* c : {&empty, &given}) {
        EXPECT_TRUE(c->tokenVerified);
        EXPECT_FALSE(c->authenticateError);
        EXPECT_EQ(c->tokenExpiryTime, 0);
    }
    EXPECT_EQ(given.userName, "user");
}

TEST(CredentialsTest, TheOtherSetsTokenDecidesWhichRuleApplies) {
    struct Case {
        const char* what;
        Credentials mine;
        Credentials other;
        bool same;
    };
    const Case cases[] = {
        {"equal tokens, all else different",
         {"a", secret("x"), secret("tok")},
         {"b", secret("y"), secret("tok")},
         true},
        {"only the other has a token", {"a", secret("x"), {}}, {"a", secret("x"), secret("tok")}, false},
        {"only this one has a token", {"a", secret("x"), secret("tok")}, {"a", secret("x"), {}}, true},
        {"user names differ in case only", {"User@Corp", secret("pw"), {}}, {"user@corp", secret("pw"), {}}, true},
        {"other user", {"a", secret("pw"), {}}, {"b", secret("pw"), {}}, false},
        {"passwords differ in case", {"a", secret("pw"), {}}, {"a", secret("PW"), {}}, false},
        {"both empty", {}, {}, true},
        {"compared up to a NUL",
         {"a", secret(std::string("pw\0one", 6)), {}},
         {"a", secret(std::string("pw\0two", 6)), {}},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mine.isSameCredentials(c.other), c.same) << c.what;
    }
}

}  // namespace
}  // namespace vyn::edge
