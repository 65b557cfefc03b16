#include "platform/chain/UrlFetcher.h"

#include <gtest/gtest.h>

#include "support/ScriptedHttpServer.h"
#include "vyn/framework/Clock.h"

namespace vyn::platform::chain {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> get(const std::string& url, std::size_t maxBytes = 1024,
                               std::chrono::milliseconds within = 20s) {
    return UrlFetcher::fetch({url, std::nullopt, {}, maxBytes, Clock::steadyNow() + within});
}

TEST(UrlFetcherTest, OnlyPlainHttpWithoutCredentialsIsFetchable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://ca.alpha.test/ca.crl", true},
        {"HTTP://ca.alpha.test/ca.crl", true},
        {"https://ca.alpha.test/ca.crl", false},
        {"ldap://ca.alpha.test/cn=CA", false},
        {"file:///etc/passwd", false},
        {"http://user:secret@ca.alpha.test/ca.crl", false},
        {"http:///ca.crl", false},
        {"http://", false},
    };
    for (const auto& [url, fetchable] : cases) {
        EXPECT_EQ(UrlFetcher::isFetchable(url), fetchable) << url;
    }
}

TEST(UrlFetcherTest, AnswersTheBodyOfA200WithinItsBounds) {
    test::ScriptedHttpServer server;
    server.answer("GET", "/ok", {200, "answer"});
    server.answer("GET", "/missing", {404, "no"});
    server.answer("GET", "/big", {200, std::string(2048, 'x')});
    server.answer("GET", "/hop", {302, "", "text/plain", {{"Location", server.url("/ok")}}});
    server.answer("GET", "/secure", {302, "", "text/plain", {{"Location", "https://127.0.0.1:1/ok"}}});
    server.answer("GET", "/stalled", {.status = 200, .body = "late", .stall = true});

    EXPECT_EQ(get(server.url("/ok")), "answer");
    EXPECT_EQ(get(server.url("/missing")), std::nullopt);
    EXPECT_EQ(get(server.url("/big")), std::nullopt);
    EXPECT_EQ(get(server.url("/hop")), "answer");
    EXPECT_EQ(get(server.url("/secure")), std::nullopt);
    EXPECT_EQ(get(server.url("/stalled"), 1024, 300ms), std::nullopt);

    const std::size_t asked = server.requestCount();
    EXPECT_EQ(get(server.url("/ok"), 1024, -1ms), std::nullopt);
    EXPECT_EQ(server.requestCount(), asked);
    server.release();
}

TEST(UrlFetcherTest, PostsTheBodyWithItsContentType) {
    test::ScriptedHttpServer server;
    server.answer("POST", "/ocsp", {200, "signed"});
    auto answer = UrlFetcher::fetch(
        {server.url("/ocsp"), std::string("\x30\x00", 2), "application/ocsp-request", 1024, Clock::steadyNow() + 20s});
    EXPECT_EQ(answer, "signed");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/ocsp-request");
    EXPECT_EQ(requests[0].body, std::string("\x30\x00", 2));
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

}  // namespace
}  // namespace vyn::platform::chain
