/*
 * Checks an edge configuration request from its parameters to its result, with a scripted client
 * in place of the network. Covered are the URL, the parameters it refuses, what it hands to the
 * client, and how transfer result, HTTP status, cookies and body turn into one outcome. The tests
 * that need parameters start from loginParams(), a complete login, and change only what a case is
 * about. Building a URL leaves a diagnostics record, so an empty record list shows that a refused
 * request never got that far.
 */
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "support/DiagnosticsCapture.h"
#include "support/LogCapture.h"
#include "vyn/edge/EdgeConfigRequestImpl.h"

namespace vyn::edge {
namespace {

// One HTTP edge server and nothing else is enough for a configuration to be accepted.
const std::string kAnswer =
    "<getEdgeConfigResponse><edgeConfig><httpEdgeServer><server><address>edge1.corp.localhost</address>"
    "<tlsPort>443</tlsPort></server></httpEdgeServer></edgeConfig></getEdgeConfigResponse>";

/// Answers every request with the scripted outcome and keeps the request it was given.
class ScriptedHttpClient : public EdgeConfigHttpClient {
public:
    // The request is copied, so a test can inspect it after execute() has returned. The scripted
    // answer is filled in even when the result is a failure.
    Result execute(const HttpClientRequest& request, HttpClientResponse& response) override {
        ++calls;
        sent = request;
        response = answer;
        return result;
    }

    int calls = 0;
    HttpClientRequest sent;
    HttpClientResponse answer;
    Result result = SUCCESS;
};

// Sets a user name and password but no token, cookie, service names or refresh. Cases can
// therefore remove or add one thing at a time.
EdgeConfigParams loginParams() {
    EdgeConfigParams params;
    params.host = "edge1.corp.localhost";
    params.port = 443;
    params.userName = "user@corp.localhost";
    params.password = SecureString(std::string("secret"));
    params.domain = "corp.localhost";
    return params;
}

// Tab-separated fields in the order of a Netscape cookie file: domain, subdomain flag, path,
// secure flag, expiry, name, value. Only the expiry varies between callers.
common::Cookie xAuth(long expiry) {
    return common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t" + std::to_string(expiry) + "\tX-Auth\tsession");
}

TEST(EdgeConfigRequestTest, BuildsTheUrlByteForByte) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // a new loginParams() set, so no case affects the next.
        void (*adjust)(EdgeConfigParams&);
        const char* url;
    };
    const Case cases[] = {
        {"login", [](EdgeConfigParams&) {}, "https://edge1.corp.localhost:443/Y29ycC5sb2NhbGhvc3Q/get_edge_config"},
        {"services",
         [](EdgeConfigParams& p) {
             // Every name becomes a service_name parameter of its own, in the order of the vector.
             p.serviceNames = {"_tarvo-zdv", "_pexlogin"};
         },
         "https://edge1.corp.localhost:443/Y29ycC5sb2NhbGhvc3Q/get_edge_config"
         "?service_name=_tarvo-zdv&service_name=_pexlogin"},
        {"a name cannot add a parameter",
         [](EdgeConfigParams& p) {
             // Reserved characters are percent-encoded, so a name stays inside its own value:
             // "a&ttl=0" becomes a%26ttl%3D0 and not a second parameter called ttl.
             p.serviceNames = {"a&ttl=0", "b c/#"};
         },
         "https://edge1.corp.localhost:443/Y29ycC5sb2NhbGhvc3Q/get_edge_config"
         "?service_name=a%26ttl%3D0&service_name=b%20c%2F%23"},
        {"refresh",
         [](EdgeConfigParams& p) {
             // A refresh changes the last path segment to get_edge_refresh, and ttl=0 goes before
             // the names. The later case with ttlZero alone shows that the flag has no effect
             // without refresh.
             p.refresh = true;
             p.ttlZero = true;
             p.serviceNames = {"x", "y"};
         },
         "https://edge1.corp.localhost:443/Y29ycC5sb2NhbGhvc3Q/get_edge_refresh?ttl=0&service_name=x&service_name=y"},
        {"session end", [](EdgeConfigParams& p) { p.refresh = p.ttlZero = true; },
         "https://edge1.corp.localhost:443/Y29ycC5sb2NhbGhvc3Q/get_edge_refresh?ttl=0"},
        {"ttl=0 needs a refresh", [](EdgeConfigParams& p) { p.ttlZero = true; },
         "https://edge1.corp.localhost:443/Y29ycC5sb2NhbGhvc3Q/get_edge_config"},
        {"one-byte domain", [](EdgeConfigParams& p) { p.domain = "a"; },
         "https://edge1.corp.localhost:443/YQ/get_edge_config"},
        {"IPv6",
         [](EdgeConfigParams& p) {
             // An IPv6 literal is put in brackets, which keeps its own colons apart from the one
             // before the port.
             p.host = "::1";
             p.port = 8443;
         },
         "https://[::1]:8443/Y29ycC5sb2NhbGhvc3Q/get_edge_config"},
        {"refused host", [](EdgeConfigParams& p) { p.host = "user@evil.example"; }, "/get_edge_config"},
    };
    for (const Case& c : cases) {
        EdgeConfigParams params = loginParams();
        c.adjust(params);
        // The capture has to exist before the URL is built, and a new one per case makes the count
        // of exactly one record meaningful.
        test::DiagnosticsCapture diagnostics;
        // A refused host removes scheme, host, port and domain segment together and leaves just
        // /get_edge_config. That remainder is still recorded in the diagnostics.
        EXPECT_EQ(EdgeConfigRequestImpl::createRequestUrl(params), c.url) << c.what;
        const auto records = diagnostics.records();
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].section, VYNDiagnostics::SECTION_EDGE);
        EXPECT_EQ(records[0].label, "Edge Configuration");
        EXPECT_EQ(records[0].value, c.url);
        EXPECT_EQ(records[0].number, 2u);
    }
}

TEST(EdgeConfigRequestTest, RefusesIncompleteParametersBeforeSendingAnything) {
    struct Case {
        void (*adjust)(EdgeConfigParams&);
        const char* log;  // empty when valid
    };
    const Case cases[] = {
        {[](EdgeConfigParams& p) { p.host.clear(); }, "host not set"},
        {[](EdgeConfigParams& p) { p.port = 0; }, "port not set"},
        {[](EdgeConfigParams& p) { p.domain.clear(); }, "domain not set"},
        {[](EdgeConfigParams& p) { p.password = SecureString(); }, "password not set"},
        {[](EdgeConfigParams& p) { p.userName.clear(); }, "username not set"},
        {[](EdgeConfigParams& p) {
             // A token stands in for both user name and password, so this is the one case here
             // that must succeed.
             p.userName.clear();
             p.password = SecureString();
             p.token = SecureString(std::string("token"));
         },
         ""},
    };
    for (const Case& c : cases) {
        auto client = std::make_shared<ScriptedHttpClient>();
        // The client would answer every case successfully, so a refusal can only come from the
        // parameter check.
        client->answer = {200, {}, kAnswer};
        EdgeConfigRequestImpl request(client);
        EdgeConfigParams params = loginParams();
        c.adjust(params);
        test::LogCapture log;
        test::DiagnosticsCapture diagnostics;
        EdgeConfig config;
        std::string body;
        const auto result = request.execute(params, config, body);
        if (*c.log == '\0') {
            EXPECT_EQ(result, EdgeConfigRequest::SUCCESS);
            EXPECT_EQ(client->calls, 1);
        } else {
            // A refusal names the missing parameter in the log and happens before a URL is built
            // or the client is called.
            EXPECT_EQ(result, EdgeConfigRequest::ILLEGAL_ARGUMENT) << c.log;
            EXPECT_TRUE(log.contains(c.log)) << log.text();
            EXPECT_EQ(client->calls, 0);
            EXPECT_TRUE(diagnostics.records().empty());
        }
    }
}

TEST(EdgeConfigRequestTest, HandsTheParametersToTheClient) {
    auto client = std::make_shared<ScriptedHttpClient>();
    client->answer = {200, {}, kAnswer};
    EdgeConfigParams params = loginParams();
    // The password from loginParams() stays set as well; the token must reach the client all the
    // same.
    params.token = SecureString(std::string("tok"));
    params.xAuthCookie = xAuth(5);
    EdgeConfig config;
    std::string body;
    EdgeConfigRequestImpl(client).execute(params, config, body);
    // The exact text of the URL is covered by the test above, so here it is enough that both ways
    // give the same one.
    EXPECT_EQ(client->sent.url, EdgeConfigRequestImpl::createRequestUrl(params));
    EXPECT_EQ(client->sent.userName, params.userName);
    EXPECT_EQ(client->sent.domain, "corp.localhost");
    EXPECT_TRUE(client->sent.xAuthCookie == params.xAuthCookie);
    SecureBuffer token;
    client->sent.token.decryptInto(token);
    EXPECT_STREQ(token.c_str(), "tok");
}

TEST(EdgeConfigRequestTest, MapsEachOutcomeToItsResult) {
    using C = EdgeConfigHttpClient;
    using R = EdgeConfigRequest;
    struct Case {
        C::Result transfer;
        unsigned int status;
        bool refresh;
        std::vector<common::Cookie> cookies;
        std::string answerBody;
        R::Result expected;
    };
    // Failed transfers carry status 0 and no body, and a value such as 99 ends up as
    // UNKNOWN_ERROR. The rows with 401, 403, 429 and 404 bring a perfectly good body to show that
    // the status decides first. For a refresh the cookie counts instead of the body: without
    // X-Auth it fails despite a valid answer, and with X-Auth it succeeds on an empty one.
    const Case cases[] = {
        {C::CERTIFICATE_VALIDATION_ERROR, 0, false, {}, "", R::CERTIFICATE_VALIDATION_ERROR},
        {C::CONNECTION_FAILED, 0, false, {}, "", R::CONNECTION_FAILED},
        {C::SSL_CONNECTION_ERROR, 0, false, {}, "", R::SSL_CONNECTION_ERROR},
        {C::FAILED_TO_RESOLVE_HOST, 0, false, {}, "", R::FAILED_TO_RESOLVE_HOST},
        {C::INTERNAL_ERROR, 0, false, {}, "", R::INTERNAL_ERROR},
        {C::UNKNOWN_ERROR, 0, false, {}, "", R::UNKNOWN_ERROR},
        {C::Result(99), 0, false, {}, "", R::UNKNOWN_ERROR},
        {C::SUCCESS, 401, false, {}, kAnswer, R::AUTHENTICATION_FAILED},
        {C::SUCCESS, 403, false, {}, kAnswer, R::AUTHENTICATION_FAILED},
        {C::SUCCESS, 429, false, {}, kAnswer, R::TOO_MANY_REQUESTS},
        {C::SUCCESS, 404, false, {}, kAnswer, R::UNSUCCESSFUL_RESPONSE},
        {C::SUCCESS, 200, false, {}, "<not xml", R::FAILED_TO_PARSE_RESPONSE},
        {C::SUCCESS, 200, false, {xAuth(7)}, kAnswer, R::SUCCESS},
        {C::SUCCESS, 200, true, {}, kAnswer, R::FAILED_TO_REFRESH_COOKIE},
        {C::SUCCESS, 200, true, {xAuth(7)}, "", R::SUCCESS},
    };
    for (const Case& c : cases) {
        auto client = std::make_shared<ScriptedHttpClient>();
        client->result = c.transfer;
        client->answer = {c.status, c.cookies, c.answerBody};
        EdgeConfigParams params = loginParams();
        params.refresh = c.refresh;
        EdgeConfig config;
        // The marker shows whether execute() wrote to the caller's string at all.
        std::string body = "untouched";
        const auto result = EdgeConfigRequestImpl(client).execute(params, config, body);
        std::ostringstream what;
        what << c.transfer << " " << c.status << (c.refresh ? " refresh" : "");
        EXPECT_EQ(result, c.expected) << what.str();
        // The raw answer is passed on only with an accepted configuration. A successful refresh
        // brings just a cookie, so the string keeps its marker.
        const bool configurationAccepted = result == R::SUCCESS && !c.refresh;
        EXPECT_EQ(body, configurationAccepted ? kAnswer : "untouched") << what.str();
        if (result == R::SUCCESS) {
            // Both successful rows supply one X-Auth cookie, which must arrive in the
            // configuration. Only the row without refresh also brings an HTTP edge service.
            EXPECT_EQ(config.getCookies().size(), 1u) << what.str();
            EXPECT_EQ(config.getHttpEdgeService().isServiceAvailable(), !c.refresh) << what.str();
        } else {
            // A failure leaves the configuration equal to a default one, including when the body
            // did not parse or the refresh lacked its cookie.
            EXPECT_TRUE(config == EdgeConfig()) << what.str();
        }
    }
}

TEST(EdgeConfigRequestTest, PrintsResultsByName) {
    std::ostringstream out;
    // Values without a name, 13 and 7 here, are printed as plain numbers.
    out << EdgeConfigRequest::TOO_MANY_REQUESTS << " " << EdgeConfigRequest::Result(13) << " "
        << EdgeConfigHttpClient::FAILED_TO_RESOLVE_HOST << " " << EdgeConfigHttpClient::Result(7);
    EXPECT_EQ(out.str(), "TOO_MANY_REQUESTS 13 FAILED_TO_RESOLVE_HOST 7");
}

}  // namespace
}  // namespace vyn::edge
