#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "framework/util/CHandle.h"
#include "netutils/TrustedTls.h"
#include "support/CertificateMaker.h"
#include "support/ScriptedHttpServer.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/Request.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/netutils/WendleBasicHttpClient.h"
#include "vyn/netutils/WendleCertVerifier.h"
#include "vyn/netutils/WendleCredentials.h"
#include "vyn/netutils/WendleRequest.h"
#include "vyn/netutils/WendleResponse.h"

namespace vyn::netutils::adapters {
namespace {

using vyn::test::Answer;

constexpr auto kHostUnreachable = static_cast<std::int32_t>(http::HttpClientResult::HOST_UNREACHABLE_ERROR);
constexpr auto kConfigurationError = static_cast<std::int32_t>(http::HttpClientResult::HTTP_CONFIGURATION_ERROR);

std::string plain(const SecureString& secret) {
    SecureBuffer buffer;
    secret.decryptInto(buffer);
    return buffer.c_str();
}

/// Implementations of the host product's interfaces that are not the library's.
struct ForeignCredentials : IWendleCredentials {
    void setAuthenticationType(std::int32_t) override {}
    void setUserName(const std::string&) override {}
    void setPassword(const std::string&) override {}
    void setToken(const std::string&) override {}
};
struct ForeignResponse : IWendleResponse {
    std::uint32_t getResponseCode() override { return 0; }
    std::string getBody() override { return {}; }
};

TEST(WendleRequestTest, TranslatesTheHostProductsValuesAndIgnoresOthers) {
    WendleRequest request("https://app.corp.test/api");
    const auto& options = *request.getRequest()->getOptions();
    request.setMethod(1);
    request.setMethod(7);
    EXPECT_EQ(options.method, http::HttpMethod::POST);
    request.setAuthenticationType(4);
    request.setAuthenticationType(-1);
    EXPECT_EQ(options.authType, http::AuthenticationType::NTLM);
    request.addHeader({"X-Trace", "1"});
    request.addHeader({"X-Trace", "2"});
    EXPECT_EQ(*options.headers, (http::HeaderList{{"X-Trace", "1"}, {"X-Trace", "2"}}));
    request.setTransferTimeout(1500);
    request.setConnectionTimeout(700);
    EXPECT_EQ(options.transferTimeout, 1500);
    EXPECT_EQ(options.connectionTimeout, 700);
    request.setBody("a=1");
    EXPECT_EQ(plain(options.body), "a=1");
    request.useSystemProxy(true);
    EXPECT_TRUE(request.getRequest()->getIsUseSystemProxy());
}

TEST(WendleRequestTest, SharesTheCredentialsButCopiesTheirAuthenticationType) {
    struct Case {
        std::int32_t hostType;
        http::AuthenticationType::Type libraryType;
    };
    for (const Case c : {Case{0, http::AuthenticationType::NONE}, Case{1, http::AuthenticationType::HTTP_BASIC},
                         Case{2, http::AuthenticationType::OAUTH}, Case{3, http::AuthenticationType::NONE}}) {
        WendleCredentials credentials;
        credentials.setAuthenticationType(c.hostType);
        EXPECT_EQ(credentials.getAuthenticationType(), c.libraryType) << c.hostType;
    }

    WendleRequest request("https://app.corp.test/api");
    auto credentials = std::make_shared<WendleCredentials>();
    credentials->setAuthenticationType(2);
    credentials->setToken("t-1");
    request.setCredentials(credentials);
    credentials->setAuthenticationType(1);
    credentials->setToken("t-2");
    const auto& options = *request.getRequest()->getOptions();
    EXPECT_EQ(options.authType, http::AuthenticationType::OAUTH);
    EXPECT_EQ(plain(options.credentials->token), "t-2");

    request.setCredentials(std::make_shared<ForeignCredentials>());
    request.setCredentials(nullptr);
    EXPECT_EQ(options.credentials, credentials->getCredentials()) << "foreign credentials are ignored";
}

TEST(WendleBasicHttpClientTest, CarriesTheRequestAndItsCredentialsAndHandsBackTheResponse) {
    ASSERT_EQ(GlobalInit(), 0);
    vyn::test::ScriptedHttpServer server{test::TrustedTls::get().server};
    server.answer("POST", "/api", Answer{.status = 201, .body = "created"});
    WendleBasicHttpClient client;

    auto request = std::make_shared<WendleRequest>(server.url("/api"));
    request->setMethod(1);
    request->setBody("a=1");
    auto credentials = std::make_shared<WendleCredentials>();
    credentials->setAuthenticationType(2);
    credentials->setToken("host-token");
    request->setCredentials(credentials);
    auto response = std::make_shared<WendleResponse>();
    EXPECT_EQ(client.execute(request, response), 0);
    EXPECT_EQ(response->getResponseCode(), 201U);
    EXPECT_EQ(response->getBody(), "created");
    ASSERT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(server.requests()[0].body, "a=1");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer host-token");

    // A failed transfer still hands over the (empty) response.
    auto unreachable = std::make_shared<WendleRequest>("https://localhost:1/api");
    response->setResponse(http::Response{});
    EXPECT_EQ(client.execute(unreachable, response), kHostUnreachable);
    EXPECT_EQ(response->getResponseCode(), 0U);

    EXPECT_EQ(client.execute(request, std::make_shared<ForeignResponse>()), kConfigurationError);
    EXPECT_EQ(client.execute(nullptr, response), kConfigurationError);
    EXPECT_EQ(server.requestCount(), 1U) << "nothing is sent for what the library did not make";
}

TEST(WendleCertVerifierTest, AcceptsOnlyACertificateThePlatformTrusts) {
    const std::string& chain = test::TrustedTls::get().server.certificateChainPem;
    CHandle<BIO, BIO_free> pem(BIO_new_mem_buf(chain.data(), static_cast<int>(chain.size())));
    CHandle<X509, X509_free> trusted(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(trusted);
    WendleCertVerifier verifier;
    EXPECT_TRUE(verifier.verifyCertificate(trusted.get(), "localhost"));
    EXPECT_FALSE(verifier.verifyCertificate(trusted.get(), "elsewhere.test"));

    vyn::test::CertificateMaker maker;
    const auto stranger = maker.make(vyn::test::CertSpec::root("Stranger"));
    const auto leaf = maker.make(vyn::test::CertSpec::server("localhost", stranger));
    EXPECT_FALSE(verifier.verifyCertificate(leaf.x509(), "localhost"));
}

}  // namespace
}  // namespace vyn::netutils::adapters
