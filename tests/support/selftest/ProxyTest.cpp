/*
 * Sends curl requests through two proxies, ScriptedProxy and Tinyproxy, to a ScriptedHttpServer on
 * loopback, and compares what the client got with what the proxy and the target recorded. The body
 * "behind" comes from the target, so receiving it shows that a request got through. The target's
 * request count shows the opposite, that a refused one never arrived. One test skips the network
 * and calls the proxy scripts directly as functions from request to optional answer.
 */
#include <gtest/gtest.h>

#include "selftest/Curl.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "support/Tinyproxy.h"

namespace vyn::test {
namespace {

// Googletest builds a new fixture for each test, so the target's request count starts at zero
// every time.
class ScriptedProxyTest : public ::testing::Test {
protected:
    ScriptedProxyTest() { target_.answer("*", "/", {.body = "behind"}); }
    ScriptedHttpServer target_;
};

TEST_F(ScriptedProxyTest, DemandsBasicCredentialsThenTunnels) {
    ScriptedProxy proxy(ScriptedProxy::basic("alice", "s3cret", "corp"));

    // With a tunnel, the 407 answers the CONNECT and not the request inside it, so it shows up in
    // connectStatus.
    const auto refused = fetch(target_.url(), {.proxy = proxy.url(), .tunnel = true});
    EXPECT_EQ(refused.connectStatus, 407);
    EXPECT_NE(refused.headers.find("Proxy-Authenticate: Basic realm=\"corp\""), std::string::npos) << refused.headers;
    EXPECT_EQ(
        fetch(target_.url(), {.proxy = proxy.url(), .proxyCredentials = "alice:wrong", .tunnel = true}).connectStatus,
        407);
    EXPECT_EQ(target_.requestCount(), 0u);

    const auto through =
        fetch(target_.url(), {.proxy = proxy.url(), .proxyCredentials = "alice:s3cret", .tunnel = true});
    EXPECT_EQ(through.code, CURLE_OK);
    EXPECT_EQ(through.body, "behind");
    // The two refused attempts do not count as passed. The request let through is the latest one
    // recorded, which is why back() finds it however many came before.
    EXPECT_EQ(proxy.passedCount(), 1u);
    const auto requests = proxy.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "CONNECT");
    // CONNECT names its target as host and port alone, without scheme or path.
    EXPECT_EQ(requests.back().target, "127.0.0.1:" + std::to_string(target_.port()));
    EXPECT_EQ(target_.requestCount(), 1u);
}

TEST_F(ScriptedProxyTest, RunsAnNtlmHandshakeOnOneConnection) {
    ScriptedProxy proxy(ScriptedProxy::ntlm());
    const auto through =
        fetch(target_.url(),
              {.proxy = proxy.url(), .proxyCredentials = "bob:pw", .proxyAuth = CURLAUTH_NTLM, .tunnel = true});
    EXPECT_EQ(through.code, CURLE_OK);
    EXPECT_EQ(through.body, "behind");

    const auto requests = proxy.requests();
    // NTLM authenticates a connection, not a single request, so the client needs at least two
    // CONNECTs and both must use the same connection.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(proxy.connectionCount(), 1u);
    // Rounds count from 0 within a connection: with two requests on the one connection, the last
    // has round 1.
    EXPECT_EQ(requests.back().round, requests.size() - 1);
    // rfind with position 0 matches only at the start, so a result of 0 means that the header
    // begins with this text.
    EXPECT_EQ(requests.back().header("Proxy-Authorization")->rfind("NTLM TlRMTVNTUAAD", 0), 0u);
}

TEST_F(ScriptedProxyTest, PassesPlainRequestsOnInOriginForm) {
    ScriptedProxy proxy;
    // Without a tunnel curl sends the proxy the whole URL. The target must see only the path and
    // query, and not the Proxy-Connection header that curl adds for the proxy.
    const auto through = fetch(target_.url("/?q=1"), {.headers = {"X-Probe: 1"}, .proxy = proxy.url()});
    EXPECT_EQ(through.status, 200);
    EXPECT_EQ(through.body, "behind");
    ASSERT_EQ(target_.requestCount(), 1u);
    const auto seen = target_.requests()[0];
    EXPECT_EQ(seen.target, "/?q=1");
    EXPECT_EQ(seen.header("X-Probe"), "1");
    EXPECT_EQ(seen.header("Proxy-Connection"), std::nullopt);
}

TEST_F(ScriptedProxyTest, ServesLoopbackTargetsOnly) {
    ScriptedProxy proxy;
    EXPECT_EQ(fetch(target_.url("localhost", "/"), {.proxy = proxy.url(), .tunnel = true}).body, "behind");
    EXPECT_EQ(fetch(target_.url("intranet.localhost", "/"), {.proxy = proxy.url()}).body, "behind");
    // The last of these begins like a loopback address but is an ordinary host name, so comparing
    // prefixes would wrongly let it pass.
    for (const auto* outside : {"http://192.0.2.1/", "http://intranet.example/", "http://127.0.0.1.example/"}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(fetch(outside, {.proxy = proxy.url()}).status, 403);
        // A refusal arrives as the response status for a plain request, but as the CONNECT status
        // for a tunnel.
        EXPECT_EQ(fetch(outside, {.proxy = proxy.url(), .tunnel = true}).connectStatus, 403);
    }
    // The two loopback fetches passed; the six refused ones, two for each outside host, are not
    // counted.
    EXPECT_EQ(proxy.passedCount(), 2u);
}

TEST(ScriptedProxyScriptsTest, ChallengeUntilTheExpectedCredentialsArrive) {
    struct Case {
        const char* script;
        ScriptedProxy::Script run;
        const char* credentials;  // nullptr: no Proxy-Authorization header
        const char* challenge;    // nullptr: let through
    };
    const auto basic = ScriptedProxy::basic("alice", "s3cret", "corp");
    // Besides missing and correct credentials, the rows cover a scheme name in lower case, a wrong
    // password, a correct token under the wrong scheme and a scheme with no token after it.
    const Case cases[] = {
        {"basic", basic, nullptr, "Basic realm=\"corp\""},
        {"basic", basic, "Basic YWxpY2U6czNjcmV0", nullptr},
        {"basic", basic, "basic YWxpY2U6czNjcmV0", nullptr},
        {"basic", basic, "Basic YWxpY2U6d3Jvbmc=", "Basic realm=\"corp\""},
        {"basic", basic, "Negotiate YWxpY2U6czNjcmV0", "Basic realm=\"corp\""},
        {"negotiate", ScriptedProxy::negotiate(), nullptr, "Negotiate"},
        {"negotiate", ScriptedProxy::negotiate(), "Negotiate ", "Negotiate"},
        {"negotiate", ScriptedProxy::negotiate(), "Negotiate YIIBhg==", nullptr},
        {"ntlm", ScriptedProxy::ntlm(), nullptr, "NTLM"},
        {"ntlm", ScriptedProxy::ntlm(), "NTLM TlRMTVNTUAADAAAA", nullptr},
        {"ntlm", ScriptedProxy::ntlm(), "Basic YWxpY2U6czNjcmV0", "NTLM"},
    };
    for (const auto& [script, run, credentials, challenge] : cases) {
        SCOPED_TRACE(std::string(script) + " with " + (credentials ? credentials : "nothing"));
        ProxyRequest request{.method = "CONNECT", .target = "127.0.0.1:443"};
        if (credentials) {
            request.headers.emplace_back("Proxy-Authorization", credentials);
        }
        const auto answer = run(request);
        if (!challenge) {
            EXPECT_FALSE(answer.has_value());
            // An empty answer means that the request is let through, so there is no status or
            // header left to compare.
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, 407);
        // Comparing the whole list also fails on an additional header, not just on a wrong
        // challenge.
        EXPECT_EQ(answer->headers, (HeaderList{{"Proxy-Authenticate", challenge}}));
    }
    // The table only knows an unchanged challenge or a pass. The middle step of the NTLM handshake
    // answers with a message of its own, of which only the beginning is checked.
    const auto type2 = ScriptedProxy::ntlm()({.method = "CONNECT",
                                              .target = "127.0.0.1:443",
                                              .headers = {{"Proxy-Authorization", "NTLM TlRMTVNTUAABAAAA"}}});
    ASSERT_TRUE(type2.has_value());
    EXPECT_EQ(type2->headers.at(0).second.rfind("NTLM TlRMTVNTUAAC", 0), 0u) << "a type-2 message answers type 1";
}

TEST(TinyproxyTest, ForwardsAndTunnelsToLoopbackTargets) {
    ScriptedHttpServer target;
    target.answer("GET", "/", {.body = "behind"});
    Tinyproxy proxy;
    const auto forwarded = fetch(target.url("localhost", "/"), {.proxy = proxy.url()});
    EXPECT_EQ(forwarded.body, "behind") << proxy.log();
    const auto tunnelled = fetch(target.url(), {.proxy = proxy.url(), .tunnel = true});
    EXPECT_EQ(tunnelled.body, "behind") << proxy.log();
    ASSERT_EQ(target.requestCount(), 2u);
    // Only the forwarded request is looked at, because a proxy can add Via to a request it reads,
    // while it merely relays the bytes of a tunnel.
    EXPECT_NE(target.requests()[0].header("Via").value_or("").find("tinyproxy"), std::string::npos);
}

TEST(TinyproxyTest, DemandsBasicCredentials) {
    ScriptedHttpServer target;
    target.answer("GET", "/", {.body = "behind"});
    Tinyproxy proxy({.user = "carol", .password = "pa55"});
    // tinyproxy asks with 407 for missing credentials but answers 401 to wrong ones.
    struct Case {
        const char* credentials;
        long status;
    };
    for (const auto& [credentials, status] : {Case{"", 407}, Case{"carol:nope", 401}, Case{"carol:pa55", 200}}) {
        SCOPED_TRACE(credentials);
        // These fetches use no tunnel, so the proxy's own refusals and the target's 200 are all
        // read from status.
        EXPECT_EQ(fetch(target.url(), {.proxy = proxy.url(), .proxyCredentials = credentials}).status, status);
    }
    // Of the three attempts only the one with the right password reaches the target.
    EXPECT_EQ(target.requestCount(), 1u);
}

}  // namespace
}  // namespace vyn::test
