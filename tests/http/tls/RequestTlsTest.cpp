// A request's TLS connections, configured as the engines configure them: the verifier alone decides, the identities
// come from the host libcurl contacts, and a kept connection serves only requests that expect what it was verified
// for.
#include "http/tls/RequestTls.h"

#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "http/tls/RecordingVerifier.h"
#include "support/ScriptedHttpServer.h"
#include "support/selftest/SelfSigned.h"
#include "vyn/http/CurlAnswerEvaluator.h"

namespace vyn::http {
namespace {

using test::Call;
using test::RecordingVerifier;

class RequestTlsTest : public ::testing::Test {
protected:
    std::shared_ptr<HttpRequestData> dataFor(const std::string& url, std::shared_ptr<CertVerifier> verifier,
                                             const std::string& display = "") {
        auto request = std::make_shared<Request>(url);
        request->getOptions()->displayIdentifier = display;
        return std::make_shared<HttpRequestData>(request, std::move(verifier));
    }

    vyn::test::ScriptedHttpServer server_{vyn::test::selfSignedLocalhost()};
    vyn::test::Transfer transfer_;
};

TEST_F(RequestTlsTest, RejectingOrMissingVerifierFailsValidationBeforeAnyRequest) {
    for (const auto& verifier :
         {std::shared_ptr<CertVerifier>(std::make_shared<RecordingVerifier>(false)), std::shared_ptr<CertVerifier>()}) {
        const auto outcome = transfer_.perform(dataFor(server_.url(), verifier));
        EXPECT_EQ(outcome.code, CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ(CurlAnswerEvaluator().curlCodeToResult(outcome.code, outcome.data.get()),
                  HttpClientResult::CERTIFICATE_VALIDATION_ERROR);
    }
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(RequestTlsTest, LikeRequestsShareAVerificationAndAnotherIdentityIsVerifiedAnew) {
    auto verifier = std::make_shared<RecordingVerifier>(true);
    ASSERT_EQ(transfer_.perform(dataFor(server_.url(), verifier)).code, CURLE_OK);
    ASSERT_EQ(transfer_.perform(dataFor(server_.url(), verifier)).code, CURLE_OK);
    EXPECT_EQ(verifier->calls().size(), 1u);
    EXPECT_EQ(server_.connectionCount(), 1u);

    const auto third = transfer_.perform(dataFor(server_.url(), verifier, "shown.test"));
    ASSERT_EQ(third.code, CURLE_OK);
    EXPECT_EQ(server_.requestCount(), 3u);
    EXPECT_EQ(verifier->calls(),
              (std::vector<Call>{{4, "", "", {"localhost"}, "localhost"}, {4, "", "", {"localhost"}, "shown.test"}}));
}

TEST_F(RequestTlsTest, IdentitiesComeFromTheHostLibcurlContacts) {
    auto verifier = std::make_shared<RecordingVerifier>(true);
    const std::string url = "https://localhost:x@127.0.0.1:" + std::to_string(server_.port()) + "/";
    const auto outcome = transfer_.perform(dataFor(url, verifier));
    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(verifier->calls(), (std::vector<Call>{{4, "", "", {"127.0.0.1"}, "127.0.0.1"}}));
    EXPECT_EQ(outcome.data->identityInformation.serverCurlFqdn, "127.0.0.1");
    EXPECT_TRUE(outcome.data->identityInformation.identifierToDisplayDerived);
    EXPECT_TRUE(outcome.data->identityInformation.referenceIdentifiersDerived);
}

// The handle keeps the place of the URL it parsed last: a request to another URL on the same handle is checked under
// its own host, and one back to the first URL finds the connection verified for it.
TEST_F(RequestTlsTest, EachUrlOnOneHandleIsCheckedUnderItsOwnHost) {
    auto verifier = std::make_shared<RecordingVerifier>(true);
    const std::string port = std::to_string(server_.port());
    for (const std::string host : {"localhost", "127.0.0.1", "localhost"}) {
        ASSERT_EQ(transfer_.perform(dataFor("https://" + host + ":" + port + "/", verifier)).code, CURLE_OK) << host;
    }
    EXPECT_EQ(verifier->calls(),
              (std::vector<Call>{{4, "", "", {"localhost"}, "localhost"}, {4, "", "", {"127.0.0.1"}, "127.0.0.1"}}));
    EXPECT_EQ(server_.connectionCount(), 2u);
}

// A request without a body gets libcurl's smallest upload buffer, which a TLS connection sends the head through: a
// longer head goes out in pieces and arrives whole.
TEST_F(RequestTlsTest, AHeadLongerThanTheUploadBufferArrivesWhole) {
    auto data = dataFor(server_.url(), std::make_shared<RecordingVerifier>(true));
    auto& headers = *data->requestWrapper.request->getOptions()->headers;
    for (char name = 'a'; name < 'g'; ++name) {
        headers.emplace_back(std::string("X-Long-") + name, std::string(4000, name));
    }
    const auto outcome = transfer_.perform(data);
    ASSERT_EQ(outcome.code, CURLE_OK);
    ASSERT_EQ(server_.requestCount(), 1u);
    const auto received = server_.requests().front();
    for (char name = 'a'; name < 'g'; ++name) {
        EXPECT_EQ(received.header(std::string("X-Long-") + name), std::string(4000, name)) << name;
    }
}

TEST_F(RequestTlsTest, AnEncodedNumericHostIsCheckedAsLibcurlReadsIt) {
    // libcurl connects to the text "127.1" and writes it so in the effective URL, which a second parse would turn
    // into 127.0.0.1.
    auto verifier = std::make_shared<RecordingVerifier>(true);
    const std::string url = "https://%31%32%37.1:" + std::to_string(server_.port()) + "/";
    const auto first = transfer_.perform(dataFor(url, verifier));
    ASSERT_EQ(first.code, CURLE_OK);
    EXPECT_EQ(first.data->identityInformation.serverCurlFqdn, "127.1");
    ASSERT_EQ(transfer_.perform(dataFor(url, verifier)).code, CURLE_OK);
    EXPECT_EQ(verifier->calls(), (std::vector<Call>{{4, "", "", {"127.1"}, "127.1"}}));
    EXPECT_EQ(server_.connectionCount(), 1u) << "the kept connection is found under the host it was verified for";
}

TEST_F(RequestTlsTest, RedirectToAnotherServerIsJudgedByThatServersName) {
    vyn::test::ScriptedHttpServer second(vyn::test::selfSignedLocalhost());
    second.answer("GET", "/b", {.body = "second"});
    const std::string target = "https://127.0.0.1:" + std::to_string(second.port()) + "/b";
    server_.answer("GET", "/a", {.status = 302, .headers = {{"Location", target}}});
    auto verifier = std::make_shared<RecordingVerifier>(true);

    const auto outcome = transfer_.perform(dataFor(server_.url("/a"), verifier));

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(outcome.data->response.body, "second");
    EXPECT_EQ(verifier->calls(),
              (std::vector<Call>{{4, "", "", {"localhost"}, "localhost"}, {4, "", "", {"127.0.0.1"}, "127.0.0.1"}}));
}

TEST_F(RequestTlsTest, RedirectOntoAConnectionVerifiedForOthersIsRefusedAsAFailedVerification) {
    vyn::test::ScriptedHttpServer second(vyn::test::selfSignedLocalhost());
    const std::string target = "https://127.0.0.1:" + std::to_string(second.port()) + "/";
    server_.answer("GET", "/a", {.status = 302, .headers = {{"Location", target}}});
    ASSERT_EQ(transfer_.perform(dataFor(target, std::make_shared<RecordingVerifier>(true))).code, CURLE_OK);

    // libcurl takes the kept connection for the redirect whatever the request's verifier; it is refused.
    auto verifier = std::make_shared<RecordingVerifier>(true);
    const auto outcome = transfer_.perform(dataFor(server_.url("/a"), verifier));

    EXPECT_EQ(outcome.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(second.requestCount(), 1u);
    EXPECT_EQ(verifier->calls().size(), 1u) << "only the first server was verified for this request";
}

/// What a request asks of a connection before each transfer, compared in place, decides as comparing the identity
/// built from the request does: for names given or left to the host, with or without a TLS server name.
TEST(ExpectedIdentityTest, ComparedInPlaceAsBuilt) {
    struct Given {
        const char* display;
        const char* fqdn;
        const char* sni;
        std::vector<std::string> references;
        IdentityMatchModel model;
        int verifier;
        unsigned int protocols;
    };
    const std::shared_ptr<CertVerifier> verifiers[] = {std::make_shared<RecordingVerifier>(true),
                                                       std::make_shared<RecordingVerifier>(true), nullptr};
    const auto soft = IdentityMatchModel::SOFT_MATCH;
    const Given kGiven[] = {
        {"", "", "", {}, soft, 0, 7},
        {"shown.test", "", "", {}, soft, 0, 7},
        {"localhost", "", "", {}, soft, 0, 7},
        {"", "server.test", "", {}, soft, 0, 7},
        {"", "localhost", "", {}, soft, 0, 7},
        {"", "", "sni.test", {}, soft, 0, 7},
        {"", "server.test", "sni.test", {}, soft, 0, 7},
        {"shown.test", "server.test", "sni.test", {}, soft, 0, 7},
        {"", "", "", {"ref.test"}, soft, 0, 7},
        {"", "", "", {"ref.test", "other.test"}, soft, 0, 7},
        {"", "", "", {}, IdentityMatchModel::STRICT_MATCH, 0, 7},
        {"", "", "", {}, soft, 1, 7},
        {"", "", "", {}, soft, 2, 7},
        {"", "", "", {}, soft, 0, 4},
    };
    const std::string hosts[] = {"localhost", "127.0.0.1", ""};

    std::vector<std::pair<std::shared_ptr<HttpRequestData>, std::string>> requests;
    for (const auto& given : kGiven) {
        for (const auto& host : hosts) {
            auto request = std::make_shared<Request>("https://localhost/");
            request->getOptions()->acceptableProtocols = given.protocols;
            auto data = std::make_shared<HttpRequestData>(request, verifiers[given.verifier]);
            auto& information = data->identityInformation;
            information.identifierToDisplay = given.display;
            information.serverCurlFqdn = given.fqdn;
            information.sniName = given.sni;
            information.customReferenceIdentifiers = given.references;
            information.certIdentityValidationModel = given.model;
            information.certVerifier = verifiers[given.verifier];
            requests.emplace_back(std::move(data), host);
        }
    }
    std::size_t matches = 0;
    for (const auto& [data, host] : requests) {
        const auto expected = expectedConnectionIdentity(*data, host);
        for (const auto& [other, otherHost] : requests) {
            const auto recorded = expectedConnectionIdentity(*other, otherHost);
            const bool same = expected == recorded;
            EXPECT_EQ(expectsConnectionIdentity(*data, host, recorded), same)
                << "request '" << data->identityInformation.identifierToDisplay << "' '"
                << data->identityInformation.serverCurlFqdn << "' '" << data->identityInformation.sniName << "' to '"
                << host << "' against '" << recorded.identifierToDisplay << "' '" << recorded.serverCurlFqdn << "' '"
                << recorded.sniName << "'";
            matches += same ? 1 : 0;
        }
    }
    EXPECT_GT(matches, requests.size()) << "names given and names derived from the host coincide in some cases";
}

}  // namespace
}  // namespace vyn::http
