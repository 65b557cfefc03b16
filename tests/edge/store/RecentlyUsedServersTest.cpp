/*
 * Exercises the memory of recently tried edge servers and the two encrypted files behind it. An
 * XML answer is parsed into an EdgeConfig, handed to addSuccessfulServer with its own text, and
 * then looked for in memory, in the files, or through a second RecentlyUsedServers that starts
 * from those files. The fixture points the configuration directory at one of the test's own before
 * the test body runs, so instances within a test share files while separate tests do not. Order
 * matters in the bodies: an instance loads the cached configuration once, so a file has to be in
 * place before the instance that should see it is built.
 */
#include "vyn/edge/RecentlyUsedServers.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "edge/support/CachedFiles.h"
#include "support/clock/TestClock.h"
#include "vyn/edge/EdgeConfigResponse.h"

namespace vyn::edge {
namespace {

using namespace std::chrono_literals;

// Differs from kOtherAnswer in the host alone, so edge1 or edge2 in a cached configuration tells
// which answer it came from.
const std::string kAnswer =
    "<getEdgeConfigResponse><edgeConfig><httpEdgeServer><server><address>edge1.corp.localhost</address>"
    "<tlsPort>443</tlsPort></server></httpEdgeServer></edgeConfig></getEdgeConfigResponse>";
const std::string kOtherAnswer =
    "<getEdgeConfigResponse><edgeConfig><httpEdgeServer><server><address>edge2.corp.localhost</address>"
    "<tlsPort>443</tlsPort></server></httpEdgeServer></edgeConfig></getEdgeConfigResponse>";

// Builds one line of the Netscape cookie file format, seven fields parted by tabs: domain,
// subdomain flag, path, secure flag, expiry, name, value. xAuth(1000) is thus a session cookie
// that expires at second 1000 of the epoch.
common::Cookie xAuth(long expiry) {
    return common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t" + std::to_string(expiry) + "\tX-Auth\tsession");
}

// Uses EXPECT because gTest's ASSERT macros need a function returning void; a failed parse is
// reported and the test goes on with whatever config holds.
EdgeConfig parsed(const std::string& body, std::vector<common::Cookie> cookies = {}) {
    HttpClientResponse response{200, std::move(cookies), body};
    EdgeConfig config;
    EXPECT_EQ(EdgeConfigResponse(response).parse(config), EdgeConfigResponse::SUCCESS);
    return config;
}

class RecentlyUsedServersTest : public ::testing::Test {
protected:
    test::CachedFiles files_;
};

TEST_F(RecentlyUsedServersTest, ForgetsServersAfterTheirTimeOut) {
    TestClock clock;
    RecentlyUsedServers servers;
    EXPECT_TRUE(servers.addFailedServer("edge1", 4));
    EXPECT_TRUE(servers.addSuccessfulServer("edge2", parsed(kAnswer), kAnswer));
    EXPECT_FALSE(servers.addFailedServer("", 4));
    // Error code 0 is refused, as getErrorCode returns 0 for a server it does not know. A default
    // EdgeConfig is refused as well, even with a good answer text beside it.
    EXPECT_FALSE(servers.addFailedServer("edge3", 0));
    EXPECT_FALSE(servers.addSuccessfulServer("edge3", EdgeConfig(), kAnswer));

    EXPECT_FALSE(servers.isRecentlySucceeded("edge1")) << "a failure is no success, and stays";
    EXPECT_FALSE(servers.isRecentlyFailed("edge2"));
    EXPECT_FALSE(servers.isRecentlyFailed("EDGE1")) << "names differing in case are separate";
    EXPECT_EQ(servers.getErrorCode("edge1"), 4);

    // The timeout in force is 120 seconds and its end is exclusive: at 119 both entries are still
    // remembered, at 119 + 1 = 120 both have expired.
    clock.advance(119s);
    EXPECT_TRUE(servers.isRecentlyFailed("edge1"));
    EXPECT_TRUE(servers.isRecentlySucceeded("edge2"));
    clock.advance(1s);
    // Has to come before the two checks below, since getEdgeConfig ignores the age of an entry
    // while the isRecently calls remove an expired one.
    EXPECT_FALSE(servers.getEdgeConfig("edge2") == EdgeConfig()) << "an old entry stays until a check finds it";
    EXPECT_FALSE(servers.isRecentlyFailed("edge1"));
    EXPECT_FALSE(servers.isRecentlySucceeded("edge2"));
    EXPECT_EQ(servers.getErrorCode("edge1"), 0) << "the check removed it";
    EXPECT_TRUE(servers.isEmpty());

    servers.addFailedServer("edge1", 4);
    // Only the wall clock goes back, which leaves the entry stamped ten seconds ahead of now, an
    // age of -10.
    clock.moveWall(-10s);
    EXPECT_FALSE(servers.isRecentlyFailed("edge1")) << "an entry from the future counts as expired";

    servers.setTimeoutInSec(0);
    servers.addFailedServer("edge1", -3);
    servers.addSuccessfulServer("edge1", parsed(kAnswer), kAnswer);
    EXPECT_TRUE(servers.isRecentlySucceeded("edge1")) << "the next add replaces the entry";
    // Clearing the successes empties everything, so the failure with code -3 was replaced and not
    // kept beside the success of the same name.
    servers.clearSuccessfulServers();
    EXPECT_TRUE(servers.isEmpty());
}

TEST_F(RecentlyUsedServersTest, TheNextProcessStartsWithWhatWasFetched) {
    // A separate process does the saving, so nothing in this process's memory can carry the answer
    // over. The child leaves through _exit, which skips destructors and exit handlers; the fixture
    // and its directory stay the parent's to clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecentlyUsedServers servers;
        const bool ok = servers.addSuccessfulServer("edge1", parsed(kAnswer, {xAuth(1900000000)}), kAnswer);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (const char* name : {"edge-config.dat", "edge-cookie.dat"}) {
        // Reads the bytes on disk without decrypting them: neither the host nor the expiry may
        // show there in plain text.
        EXPECT_EQ(files_.raw(name).find("edge1"), std::string::npos) << name;
        EXPECT_EQ(files_.raw(name).find("1900000000"), std::string::npos) << name;
    }
    EXPECT_EQ(files_.read("edge-cookie.dat"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<EdgeCookie version=\"1.0\">\n"
              " <xAuthCookieExpiryTime>\n"
              "  <data>1900000000</data>\n"
              " </xAuthCookieExpiryTime>\n"
              "</EdgeCookie>\n");

    RecentlyUsedServers next;
    EdgeConfig cached;
    // The configuration is put together from both files, the servers from the saved answer and the
    // expiry from the cookie file.
    ASSERT_TRUE(next.getCachedEdgeConfig(cached));
    EXPECT_EQ(cached.getHttpEdgeService().locations.at(0).host, "edge1.corp.localhost");
    EXPECT_EQ(cached.getXAuthCookieExpiryTime(), 1900000000);
    EXPECT_TRUE(next.isEmpty()) << "servers are remembered in memory only";
}

TEST_F(RecentlyUsedServersTest, ARefreshKeepsTheSavedAnswerAndRenewsTheExpiry) {
    {
        RecentlyUsedServers servers;
        const EdgeConfig login = parsed(kAnswer, {xAuth(1000)});
        ASSERT_TRUE(servers.addSuccessfulServer("edge1", login, kAnswer));
        EdgeConfig refreshed = login;
        refreshed.addCookie(xAuth(2000));
        // The refreshed configuration has the same servers and a later expiry, so the cookie file
        // moves from 1000 to 2000 while the answer file keeps the login's text.
        ASSERT_TRUE(servers.addSuccessfulServer("edge1", refreshed, ""));
    }
    EXPECT_EQ(files_.read("edge-config.dat"), kAnswer);
    RecentlyUsedServers next;
    EdgeConfig cached;
    ASSERT_TRUE(next.getCachedEdgeConfig(cached));
    EXPECT_EQ(cached.getXAuthCookieExpiryTime(), 2000);
    EXPECT_TRUE(cached.getHttpEdgeService().isServiceAvailable());
}

TEST_F(RecentlyUsedServersTest, WritesTheFilesOnlyWhenTheConfigurationChanges) {
    RecentlyUsedServers servers;
    ASSERT_TRUE(servers.addSuccessfulServer("edge1", parsed(kAnswer, {xAuth(1000)}), kAnswer));
    // Deleting the file makes a write visible: had the second add saved again, the file would be
    // back. The server name differs, but the configuration is what counts.
    std::filesystem::remove(files_.path("edge-config.dat"));
    ASSERT_TRUE(servers.addSuccessfulServer("edge2", parsed(kAnswer, {xAuth(1000)}), kAnswer));
    EXPECT_FALSE(files_.read("edge-config.dat")) << "the same configuration again writes nothing";

    ASSERT_TRUE(servers.addSuccessfulServer("edge2", parsed(kOtherAnswer), kOtherAnswer));
    EXPECT_EQ(files_.read("edge-config.dat"), kOtherAnswer);
    EXPECT_NE(files_.read("edge-cookie.dat").value_or("").find(">1000<"), std::string::npos)
        << "without a session cookie the cookie file keeps its expiry";
}

TEST_F(RecentlyUsedServersTest, AMissingOrDamagedFileIsAbsentAndTheNextAnswerReplacesIt) {
    {
        RecentlyUsedServers none;
        EdgeConfig cached;
        EXPECT_FALSE(none.getCachedEdgeConfig(cached));
        none.addSuccessfulServer("edge1", parsed(kAnswer, {xAuth(1000)}), kAnswer);
    }
    // One changed bit on disk is enough for the file to count as absent.
    files_.flipByte("edge-config.dat", 20);
    RecentlyUsedServers damaged;
    EdgeConfig cached;
    EXPECT_FALSE(damaged.getCachedEdgeConfig(cached));
    ASSERT_TRUE(damaged.addSuccessfulServer("edge1", parsed(kAnswer, {xAuth(1000)}), kAnswer));
    EXPECT_TRUE(RecentlyUsedServers().getCachedEdgeConfig(cached));

    // This file decrypts well but does not parse, and is treated as absent too.
    files_.write("edge-config.dat", "<not xml");
    EXPECT_FALSE(RecentlyUsedServers().getCachedEdgeConfig(cached));
}

TEST_F(RecentlyUsedServersTest, ReadsTheCookieFileByItsElementChildren) {
    files_.write("edge-config.dat", kAnswer);
    struct Case {
        const char* document;
        long expiry;
    };
    // The child's name does not matter (other gives 77) and the last of several wins (1, then 2,
    // gives 2). No child, an empty child or a broken document gives 0, and the saved answer is
    // still served.
    for (const Case& c : {Case{"<EdgeCookie><xAuthCookieExpiryTime><other>77</other></xAuthCookieExpiryTime>"
                               "</EdgeCookie>",
                               77},
                          Case{"<EdgeCookie><xAuthCookieExpiryTime><a>1</a><b>2</b></xAuthCookieExpiryTime>"
                               "</EdgeCookie>",
                               2},
                          Case{"<EdgeCookie><xAuthCookieExpiryTime><data/></xAuthCookieExpiryTime></EdgeCookie>", 0},
                          Case{"<EdgeCookie><xAuthCookieExpiryTime/></EdgeCookie>", 0}, Case{"not xml", 0}}) {
        files_.write("edge-cookie.dat", c.document);
        RecentlyUsedServers servers;
        EdgeConfig cached;
        ASSERT_TRUE(servers.getCachedEdgeConfig(cached)) << c.document;
        EXPECT_EQ(cached.getXAuthCookieExpiryTime(), c.expiry) << c.document;
    }
}

TEST_F(RecentlyUsedServersTest, ClearingForgetsMemoryOrFiles) {
    RecentlyUsedServers servers;
    servers.addSuccessfulServer("edge1", parsed(kAnswer, {xAuth(1000)}), kAnswer);
    servers.clearCache();
    EXPECT_EQ(files_.read("edge-config.dat"), "");
    EdgeConfig cached;
    EXPECT_TRUE(servers.getCachedEdgeConfig(cached)) << "memory stays";
    EXPECT_FALSE(RecentlyUsedServers().getCachedEdgeConfig(cached)) << "a new instance caches nothing";

    files_.write("edge-config.dat", kOtherAnswer);
    servers.initiateCachedEdgeConfig();
    servers.getCachedEdgeConfig(cached);
    EXPECT_EQ(cached.getHttpEdgeService().locations.at(0).host, "edge1.corp.localhost") << "loaded once only";
    // Drops the configuration in memory and lets it be loaded once more. The getter does not
    // reload by itself, and the edge2 found after initiateCachedEdgeConfig shows that clearAll
    // left the file on disk.
    servers.clearAll();
    EXPECT_FALSE(servers.getCachedEdgeConfig(cached));
    servers.initiateCachedEdgeConfig();
    ASSERT_TRUE(servers.getCachedEdgeConfig(cached));
    EXPECT_EQ(cached.getHttpEdgeService().locations.at(0).host, "edge2.corp.localhost");
}

}  // namespace
}  // namespace vyn::edge
