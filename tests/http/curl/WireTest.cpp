// What a configured handle puts on the wire, byte for byte: methods, bodies, authentication, headers and cookies.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "platform/curl/CurlOption.h"
#include "support/LogCapture.h"
#include "support/RawSocketServer.h"
#include "vyn/common/Cookie.h"
#include "vyn/http/MultiformRequest.h"

namespace vyn::http {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;

// The server closes the connection after its answer, and says so: a connection kept for the next request would
// meet that close at any point of it, while its body is on its way too, which no retry covers.
constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

struct WireCase {
    const char* name;
    std::function<void(HttpRequestOptions&)> set;
    /// The request as sent, with "{host}" for the server's address and port.
    std::string expected;
};

std::string withHost(std::string text, const std::string& host) {
    for (auto at = text.find("{host}"); at != std::string::npos; at = text.find("{host}")) {
        text.replace(at, 6, host);
    }
    return text;
}

std::shared_ptr<Credentials> credentials(const std::string& user, const std::string& password,
                                         const std::string& token = "") {
    auto result = std::make_shared<Credentials>();
    result->userName = user;
    result->password = vyn::SecureString(password);
    result->token = vyn::SecureString(token);
    return result;
}

class WireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireTest, SendsExactlyTheseBytes) {
    test::RawSocketServer server(kOk);
    const std::string url = server.url("/p?q=1");
    auto request = std::make_shared<Request>(url);
    GetParam().set(*request->getOptions());

    const auto outcome = test::Transfer().perform(request);

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(outcome.data->response.code, 200);
    EXPECT_EQ(outcome.data->response.body, "ok");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0], withHost(GetParam().expected, "127.0.0.1:" + std::to_string(server.port())));
}

const WireCase kWireCases[] = {
    {"Get", [](HttpRequestOptions&) {}, "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n"},
    {"GetWithHeadersInOrder",
     [](HttpRequestOptions& o) {
         *o.headers = {{"X-B", "2"}, {"Accept", "text/plain"}};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nX-B: 2\r\nAccept: text/plain\r\n\r\n"},
    {"PostText",
     [](HttpRequestOptions& o) {
         o.method = HttpMethod::POST;
         o.body = vyn::SecureString("a=1&b=2");
     },
     "POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nContent-Length: 7\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2"},
    {"PostBytes",
     [](HttpRequestOptions& o) {
         o.method = HttpMethod::POST;
         const unsigned char bytes[] = {0, 1, 2};
         o.bodyBytes = vyn::SecureByteVector(bytes, 3);
     },
     std::string("POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nContent-Length: 3\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n\r\n") +
         std::string("\0\1\2", 3)},
    {"PostWithoutBody", [](HttpRequestOptions& o) { o.method = HttpMethod::POST; },
     "POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nContent-Length: 0\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n\r\n"},
    {"PutText",
     [](HttpRequestOptions& o) {
         o.method = HttpMethod::PUT;
         o.body = vyn::SecureString("x");
     },
     "PUT /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nContent-Length: 1\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n\r\nx"},
    {"Delete", [](HttpRequestOptions& o) { o.method = HttpMethod::DELETE; },
     "DELETE /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n"},
    {"Options", [](HttpRequestOptions& o) { o.method = HttpMethod::OPTIONS; },
     "OPTIONS /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n"},
    {"UnknownMethodIsGet", [](HttpRequestOptions& o) { o.method = static_cast<HttpMethod::Type>(9); },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n"},
    {"Basic",
     [](HttpRequestOptions& o) {
         o.authType = AuthenticationType::HTTP_BASIC;
         o.credentials = credentials("bob", "s3cret");
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAuthorization: Basic Ym9iOnMzY3JldA==\r\nAccept: */*\r\n\r\n"},
    {"BasicWithoutCredentials", [](HttpRequestOptions& o) { o.authType = AuthenticationType::HTTP_BASIC; },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n"},
    {"OAuth",
     [](HttpRequestOptions& o) {
         o.authType = AuthenticationType::OAUTH;
         o.credentials = credentials("", "", "tok.en");
         *o.headers = {{"X-A", "1"}};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nX-A: 1\r\nAuthorization: Bearer tok.en\r\n\r\n"},
    // Lines of headers that carry nothing secret are kept on the handle for a next request that gives the same.
    {"HarmlessHeaders",
     [](HttpRequestOptions& o) {
         *o.headers = {{"Accept", "text/plain"}, {"User-Agent", "ua/1"}};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: text/plain\r\nUser-Agent: ua/1\r\n\r\n"},
    {"OAuthWithHarmlessHeaders",
     [](HttpRequestOptions& o) {
         o.authType = AuthenticationType::OAUTH;
         o.credentials = credentials("", "", "tok.en");
         *o.headers = {{"Accept", "text/plain"}, {"User-Agent", "ua/1"}};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: text/plain\r\nUser-Agent: ua/1\r\nAuthorization: Bearer "
     "tok.en\r\n\r\n"},
    {"OAuthWithoutToken",
     [](HttpRequestOptions& o) {
         o.authType = AuthenticationType::OAUTH;
         o.credentials = credentials("", "");
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n"},
    {"MandatoryCookies",
     [](HttpRequestOptions& o) {
         o.cookieMandatory_ = true;
         o.cookies = {common::Cookie("elsewhere.test\tFALSE\t/\tFALSE\t0\ta\t1"),
                      common::Cookie("elsewhere.test\tFALSE\t/\tFALSE\t0\tb\t2")};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nCookie: a=1; b=2;\r\n\r\n"},
    {"EngineSendsOnlyMatchingCookies",
     [](HttpRequestOptions& o) {
         o.cookies = {common::Cookie("127.0.0.1\tFALSE\t/\tFALSE\t0\tmine\tyes"),
                      common::Cookie("elsewhere.test\tFALSE\t/\tFALSE\t0\ttheirs\tno")};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nCookie: mine=yes\r\n\r\n"},
    {"HeaderThatWouldInjectIsLeftOut",
     [](HttpRequestOptions& o) {
         *o.headers = {{"X-A", "1\r\nX-Evil: 1"}, {"X-B", "2"}};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nX-B: 2\r\n\r\n"},
    {"CookieThatWouldInjectIsLeftOut",
     [](HttpRequestOptions& o) {
         o.cookieMandatory_ = true;
         o.cookies = {common::Cookie("h\tFALSE\t/\tFALSE\t0\ta\t1\r\nX-Evil: 1"),
                      common::Cookie("h\tFALSE\t/\tFALSE\t0\tb\t2")};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nCookie: b=2;\r\n\r\n"},
    {"TokenThatWouldInjectIsLeftOut",
     [](HttpRequestOptions& o) {
         o.authType = AuthenticationType::OAUTH;
         o.credentials = credentials("", "", "t\r\nX-Evil: 1");
         *o.headers = {{"X-A", "1"}};
     },
     "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\nX-A: 1\r\n\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Requests, WireTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One handle serves a client's requests one after another and keeps what the next can take over: whatever a request
// set, the next sends the bytes it sends on a handle of its own. Cookies that the engine took in stay in the jar by
// design, so a case that fills the jar only comes second.
TEST(WireSequenceTest, EachCaseSendsItsBytesAfterAnyOtherOnTheSameHandle) {
    for (const auto& first : kWireCases) {
        if (std::string(first.name).rfind("Engine", 0) == 0) {
            continue;
        }
        for (const auto& second : kWireCases) {
            test::RawSocketServer server(kOk);
            const test::Transfer transfer;
            for (const auto* step : {&first, &second}) {
                auto request = std::make_shared<Request>(server.url("/p?q=1"));
                step->set(*request->getOptions());
                ASSERT_EQ(transfer.perform(request).code, CURLE_OK) << first.name << " then " << second.name;
            }
            ASSERT_EQ(server.received().size(), 2u);
            EXPECT_EQ(server.received()[1], withHost(second.expected, "127.0.0.1:" + std::to_string(server.port())))
                << first.name << " then " << second.name;
        }
    }
}

// What a policy sets after the configuration, before the transfer, holds for that request alone.
TEST(WireSequenceTest, AnOptionSetAfterTheConfigurationHoldsForItsRequestOnly) {
    test::RawSocketServer server(kOk);
    const auto client = test::Transfer().client();
    for (const bool policySetsMethod : {true, false}) {
        auto data = std::make_shared<HttpRequestData>(std::make_shared<Request>(server.url("/p?q=1")), nullptr);
        client->provideEasyCURLConnection(data);
        ASSERT_TRUE(CurlHttpUtils::configureEasyRequest(data));
        const auto connection = data->getCurlConnection();
        if (policySetsMethod) {
            platform::setCurlOption(connection->get(), CURLOPT_CUSTOMREQUEST, "DELETE");
        }
        connection->journal.seal();
        ASSERT_EQ(curl_easy_perform(connection->get()), CURLE_OK);
        data->returnEasyCURLConnection();
    }
    ASSERT_EQ(server.received().size(), 2u);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(server.received()[0], withHost("DELETE /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n", host));
    EXPECT_EQ(server.received()[1], withHost("GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: */*\r\n\r\n", host));
}

// A handle given back may go on pointing at the header lines it keeps for the next request, never at those of a
// request that went away: run bare once its requests are gone, it sends no line of theirs that it does not keep,
// and reads no list that was freed.
TEST(WireSequenceTest, AHandleGivenBackSendsNoHeaderLineOfARequestThatWentAway) {
    struct Case {
        const char* what;
        std::vector<HeaderList> requests;
        /// What the bare run may send of them besides libcurl's own lines: the lines the handle keeps.
        const char* kept;
    };
    const Case cases[] = {
        {"secret after harmless", {{{"Accept", "text/plain"}}, {{"X-Token", "secret"}}}, nullptr},
        {"harmless after secret", {{{"X-Token", "secret"}}, {{"Accept", "text/plain"}}}, "Accept: text/plain\r\n"},
        {"harmless after other harmless",
         {{{"Accept", "text/html"}}, {{"Accept", "text/plain"}}},
         "Accept: text/plain\r\n"},
        {"none after harmless", {{{"Accept", "text/html"}}, {}}, nullptr},
        {"harmless in another case", {{{"aCCEPT", "text/plain"}}}, "aCCEPT: text/plain\r\n"},
        // Named as a harmless header but for one letter, at either end of a long or a short name.
        {"secret named nearly as harmless, last letter", {{{"Content-Typf", "secret"}}}, nullptr},
        {"secret named nearly as harmless, first letter", {{{"Dontent-Type", "secret"}}}, nullptr},
        {"secret named nearly as harmless, short", {{{"Hosx", "secret"}}}, nullptr},
    };
    for (const auto& c : cases) {
        test::RawSocketServer server(kOk);
        const auto client = test::Transfer().client();
        std::shared_ptr<EasyCURLConnection> connection;
        for (const auto& headers : c.requests) {
            auto request = std::make_shared<Request>(server.url("/p"));
            *request->getOptions()->headers = headers;
            auto data = std::make_shared<HttpRequestData>(request, nullptr);
            client->provideEasyCURLConnection(data);
            ASSERT_TRUE(CurlHttpUtils::configureEasyRequest(data)) << c.what;
            connection = data->getCurlConnection();
            connection->journal.seal();
            ASSERT_EQ(curl_easy_perform(connection->get()), CURLE_OK) << c.what;
            data->returnEasyCURLConnection();
        }
        curl_easy_perform(connection->get());
        const auto received = server.received();
        ASSERT_EQ(received.size(), c.requests.size() + 1) << c.what;
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        const auto sent = [&](const std::string& lines) {
            return "GET /p HTTP/1.1\r\nHost: " + host + "\r\n" + lines + "\r\n";
        };
        EXPECT_THAT(received.back(),
                    AnyOf(Eq(sent("Accept: */*\r\n")), Eq(sent(c.kept != nullptr ? c.kept : "Accept: */*\r\n"))))
            << c.what;
    }
}

TEST(WireNtlmTest, OpensTheHandshakeWithAndWithoutCredentials) {
    for (const bool withCredentials : {true, false}) {
        test::RawSocketServer server(kOk);
        auto request = std::make_shared<Request>(server.url("/"));
        request->getOptions()->authType = AuthenticationType::NTLM;
        if (withCredentials) {
            request->getOptions()->credentials = credentials("dom\\bob", "pw");
        }
        ASSERT_EQ(test::Transfer().perform(request).code, CURLE_OK);
        ASSERT_EQ(server.received().size(), 1u);
        // The base64 of "NTLMSSP", a NUL and message type 1.
        EXPECT_THAT(server.received()[0], HasSubstr("\r\nAuthorization: NTLM TlRMTVNTUAAB")) << withCredentials;
    }
}

TEST(WireSecretsTest, NeitherPasswordNorTokenNorInjectedValueReachesTheLog) {
    test::RawSocketServer server(kOk);
    test::LogCapture log(VYN_LOG_LEVEL_TRACE);
    auto request = std::make_shared<Request>(server.url("/"));
    auto& options = *request->getOptions();
    options.authType = AuthenticationType::HTTP_BASIC;
    options.credentials = credentials("bob", "pw-basic-9");
    options.cookieMandatory_ = true;
    options.cookies = {common::Cookie("h\tFALSE\t/\tFALSE\t0\tsid\tcookie-value-7")};
    *options.headers = {{"Authorization2", "hdr-secret-3\r\nX: y"}};

    ASSERT_EQ(test::Transfer().perform(request).code, CURLE_OK);

    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("Fail to append header to list, header index: 0"));
    for (const char* secret : {"pw-basic-9", "Ym9iOnB3LWJhc2ljLTk", "cookie-value-7", "hdr-secret-3"}) {
        EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    }
}

TEST(WireMultipartTest, SendsEveryPartOnceAlsoWhenConfiguredAgain) {
    test::RawSocketServer server(kOk);
    auto request = std::make_shared<MultiformRequest>(server.url("/form"));
    request->addPartFromString("text", "hello", nullptr);
    request->addPartFromBuffer("bytes", "ab\0c", 4, std::make_shared<HeaderList>(HeaderList{{"X-Part", "1"}}));
    const test::Transfer transfer;
    auto data = transfer.dataFor(request);

    ASSERT_EQ(transfer.perform(data).code, CURLE_OK);
    ASSERT_EQ(transfer.perform(data).code, CURLE_OK);

    ASSERT_EQ(server.received().size(), 2u);
    for (const auto& sent : server.received()) {
        const auto boundaryAt = sent.find("boundary=") + 9;
        const std::string boundary = sent.substr(boundaryAt, sent.find("\r\n", boundaryAt) - boundaryAt);
        const std::string body = sent.substr(sent.find("\r\n\r\n") + 4);
        EXPECT_EQ(body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nhello\r\n--" +
                            boundary +
                            "\r\nContent-Disposition: form-data; name=\"bytes\"\r\nContent-Type: "
                            "application/octet-stream\r\nX-Part: 1\r\n\r\n" +
                            std::string("ab\0c", 4) + "\r\n--" + boundary + "--\r\n");
    }
}

}  // namespace
}  // namespace vyn::http
