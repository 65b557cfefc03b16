/*
 * Checks the object that holds the current edge configuration with the server and user it came
 * from, and the ordered rules that decide whether it may still be used. The rules get their facts
 * as a plain flag and two callbacks, and the fixture records which callbacks were asked and in
 * what order. A separate store of recently used servers takes part, because some refusals empty it
 * and because it can supply a cached configuration.
 */
#include "edge/state/EdgeSession.h"

#include <gtest/gtest.h>

#include "edge/support/CachedFiles.h"
#include "support/LogCapture.h"
#include "vyn/edge/OnPremService.h"
#include "vyn/edge/RecentlyUsedServers.h"

namespace vyn::edge {
namespace {

std::shared_ptr<const EdgeConfig> configWith(const std::vector<std::string>& services) {
    auto config = std::make_shared<EdgeConfig>();
    for (const auto& name : services) {
        OnPremService service;
        service.name = name;
        config->addOnPremService(service);
    }
    config->addCookie(common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t2000000000\tX-Auth\tsession"));
    return config;
}

class EdgeSessionTest : public ::testing::Test {
protected:
    /// What the state would answer, as plain values.
    struct Knows {
        // The defaults describe a password session on a known host with a live refresh timer, so a
        // test changes only the fact whose rule it is after.
        bool host = true;
        bool timerExpired = false;
        bool token = false;
    };
    /// Records which of the validity's questions were asked.
    bool valid(const std::set<std::string>& requested, const std::string& user, Knows knows) {
        // Cleared for each call, so that asked_ shows the questions of the latest check alone.
        asked_.clear();
        EdgeSession::Validity validity;
        validity.hostIsCurrentEdgeServer = knows.host;
        validity.tokenSet = [this, knows] {
            asked_ += "token ";
            return knows.token;
        };
        validity.refreshTimerExpired = [this, knows] {
            asked_ += "timer ";
            return knows.timerExpired;
        };
        return session_.isValidEdgeConfiguration(requested, user, validity, servers_);
    }
    /// Whether a refusal forgot the servers that answered recently.
    bool forgotServers() { return !servers_.isRecentlySucceeded("edge1.corp.localhost"); }

    test::CachedFiles files_;
    RecentlyUsedServers servers_;
    EdgeSession session_;
    const Knows ok_{};
    std::string asked_;
};

TEST_F(EdgeSessionTest, StoresTheConfigurationWithItsCookieServerAndUser) {
    EXPECT_FALSE(session_.isEdgeConfigAvailable(true, servers_));
    session_.store(configWith({"_tarvo-zdv"}), "edge1.corp.localhost", 443, "user");
    EXPECT_TRUE(session_.isEdgeConfigAvailable());
    EXPECT_EQ(session_.xAuthCookie().getValue(), "session");
    EXPECT_EQ(session_.configServerHost(), "edge1.corp.localhost");
    EXPECT_TRUE(session_.availableConfigurationSatisfiesRequest({}));
    EXPECT_TRUE(session_.availableConfigurationSatisfiesRequest({"_tarvo-zdv"}));
    // Every requested service must be present, so one unknown name is enough to fail. The empty
    // request above is met by any configuration.
    EXPECT_FALSE(session_.availableConfigurationSatisfiesRequest({"_tarvo-zdv", "other"}));

    EdgeConfig out;
    session_.initConfigForEdgeConfigRequest(out, true);
    EXPECT_EQ(out, *session_.config());
    // The output still holds the copy from the call above, so this shows that it is reset and not
    // merely left alone.
    session_.initConfigForEdgeConfigRequest(out, false);
    EXPECT_EQ(out, EdgeConfig());

    session_.markUnavailable();
    EXPECT_FALSE(session_.isEdgeConfigAvailable());
    EXPECT_EQ(session_.config()->getCookies().size(), 1u) << "a refresh still starts from it";
    // A cached configuration counts as available only when the caller asks for the cache to be
    // considered. The session's own one stays unavailable.
    servers_.setCachedEdgeConfig(*configWith({}));
    EXPECT_TRUE(session_.isEdgeConfigAvailable(true, servers_));
    EXPECT_FALSE(session_.isEdgeConfigAvailable(false, servers_));
}

TEST_F(EdgeSessionTest, ValidityRulesDecideInOrder) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    // A refusal may empty the store, so it is filled again before each check that looks at it.
    const auto remember = [this] { servers_.addSuccessfulServer("edge1.corp.localhost", *configWith({"a"}), ""); };
    EXPECT_FALSE(valid({}, "user", ok_));
    EXPECT_TRUE(log.contains("Edge config is unavailable."));
    EXPECT_EQ(asked_, "") << "nothing is asked before the first rules pass";

    session_.store(configWith({"a"}), "edge1.corp.localhost", 443, "User");
    remember();
    EXPECT_FALSE(valid({}, "user", {false, false, false}));
    EXPECT_TRUE(log.contains("Host queried is not in available hosts."));
    EXPECT_FALSE(forgotServers()) << "an unknown host leaves the servers alone";
    EXPECT_EQ(asked_, "");

    // The token is asked about first, and the timer only when there is none. With a token the same
    // expired timer does no harm.
    EXPECT_FALSE(valid({}, "user", {true, true, false}));
    EXPECT_TRUE(forgotServers());
    EXPECT_EQ(asked_, "token timer ");
    EXPECT_TRUE(valid({}, "user", {true, true, true})) << "a token session has no refresh timer to expire";
    EXPECT_EQ(asked_, "token ");

    remember();
    EXPECT_FALSE(valid({"b"}, "user", ok_));
    EXPECT_TRUE(forgotServers());

    // The configuration was stored for "User". Letter case is ignored, but a longer name, an
    // accented letter or an empty name does not match.
    const struct {
        std::string user;
        bool valid;
    } users[] = {{"USER", true}, {"user", true}, {"users", false}, {"usér", false}, {"", false}};
    for (const auto& c : users) {
        EXPECT_EQ(valid({"a"}, c.user, ok_), c.valid) << c.user;
    }
    EXPECT_TRUE(log.contains("does not match email address parsed username"));
}

}  // namespace
}  // namespace vyn::edge
