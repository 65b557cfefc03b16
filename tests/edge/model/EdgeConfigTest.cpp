#include "vyn/edge/EdgeConfig.h"

#include <string>

#include <gtest/gtest.h>

namespace vyn::edge {
namespace {

common::Cookie cookie(const std::string& name, long expiry, const std::string& value = "v") {
    return common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t" + std::to_string(expiry) + "\t" + name + "\t" + value);
}

std::string names(const EdgeConfig& config) {
    std::string text;
    for (const auto& c : config.getCookies()) {
        text += c.getName() + ":" + std::to_string(c.getExpirationDate()) + ":" + c.getValue() + " ";
    }
    return text;
}

TEST(EdgeConfigTest, KeepsOneSessionCookieTheLatestAtTheEnd) {
    EdgeConfig config;
    config.addCookie(cookie("X-Auth", 100, "a"));
    config.addCookie(cookie("other", 0));
    config.addCookie(cookie("X-Auth", 50, "b"));
    EXPECT_EQ(names(config), "other:0:v X-Auth:100:a ");
    config.addCookie(cookie("X-Auth", 200, "c"));
    config.addCookie(cookie("x-auth", 10));
    EXPECT_EQ(names(config), "other:0:v X-Auth:200:c x-auth:10:v ");
    config.addCookie(cookie("X-Auth", 200, "d"));
    EXPECT_EQ(names(config), "other:0:v x-auth:10:v X-Auth:200:d ") << "a tie goes to the newer cookie";
    EXPECT_EQ(config.getXAuthCookieExpiryTime(), 0) << "adding cookies leaves the stored expiry alone";
}

TEST(EdgeConfigTest, KeepsTheFirstServiceOfANameAndAnswersADefaultForAnUnknownOne) {
    EdgeConfig config;
    OnPremService first{"_tarvo-zdv", {{"a.corp", 443, 1, 1}}, OnPremService::NO_ERROR};
    OnPremService second{"_tarvo-zdv", {}, OnPremService::NAME_ERROR};
    config.addOnPremService(first);
    config.addOnPremService(second);
    config.addOnPremService(OnPremService{"_a", {}, 0});
    ASSERT_EQ(config.getOnPremServices().size(), 2u);
    EXPECT_EQ(config.getOnPremServices()[0].name, "_a") << "byte-wise order of names";
    EXPECT_FALSE(config.getOnPremService("_tarvo-zdv") != first);

    const OnPremService missing = config.getOnPremService("_nothing");
    EXPECT_TRUE(missing.name.empty());
    EXPECT_TRUE(missing.locations.empty());
    EXPECT_EQ(missing.error, 6);
}

TEST(EdgeConfigTest, ComparesEverythingButTheStoredExpiryInOrder) {
    EdgeConfig a;
    a.setHttpEdgeService({{{"edge1", 443, 0}, {"edge2", 443, 0}}});
    a.addSipRoute("sip:route");
    a.addCookie(cookie("X-Auth", 100));
    EdgeConfig b = a;
    b.setXAuthCookieExpiryTime(12345);
    EXPECT_TRUE(a == b);

    EdgeConfig reordered = a;
    reordered.setHttpEdgeService({{{"edge2", 443, 0}, {"edge1", 443, 0}}});
    EXPECT_FALSE(a == reordered);
    EdgeConfig otherCookie = a;
    otherCookie.addCookie(cookie("X-Auth", 100, "other"));
    EXPECT_FALSE(a == otherCookie);
    EdgeConfig otherService = a;
    otherService.addOnPremService({"_s", {}, 0});
    EXPECT_FALSE(a == otherService);
    EXPECT_FALSE(EdgeConfig() == a);

    EXPECT_TRUE(EdgeService{{EdgeServiceLocation()}}.isServiceAvailable());
    EXPECT_FALSE(EdgeService{}.isServiceAvailable());
}

TEST(EdgeConfigTest, KeepsTheExpiryWithinTheCookiesThirtyTwoBitRange) {
    EdgeConfig config;
    config.setXAuthCookieExpiryTime(1L << 40);
    EXPECT_EQ(config.getXAuthCookieExpiryTime(), 2147483647L);
    config.setXAuthCookieExpiryTime(-(1L << 40));
    EXPECT_EQ(config.getXAuthCookieExpiryTime(), -2147483648L);
}

}  // namespace
}  // namespace vyn::edge
