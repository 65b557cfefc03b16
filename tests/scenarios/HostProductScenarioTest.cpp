#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "scenarios/Scenario.h"
#include "support/CertificateMaker.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/netutils/WendleBasicHttpClient.h"
#include "vyn/netutils/WendleCredentials.h"
#include "vyn/netutils/WendleRequest.h"
#include "vyn/netutils/WendleResponse.h"

namespace vyn::scenario {
namespace {

using netutils::adapters::WendleBasicHttpClient;
using netutils::adapters::WendleCredentials;
using netutils::adapters::WendleRequest;
using netutils::adapters::WendleResponse;

constexpr std::int32_t kPost = 1;
constexpr std::int32_t kBasic = 1;
constexpr std::int32_t kToken = 2;

class HostProductScenarioTest : public Scenario {
protected:
    HostProductScenarioTest() {
        netutils::GlobalInit();
        enterprise.service().fallback([](const test::ReceivedRequest& request) {
            return test::Answer{.status = 201,
                                .body = request.method + " " + request.body + " " +
                                        request.header("Authorization").value_or("-") + " " +
                                        request.header("X-Product").value_or("-")};
        });
    }
};

TEST_F(HostProductScenarioTest, CarriesARequestItsCredentialsAndItsResponseBothWays) {
    WendleBasicHttpClient client;
    const auto credentials = std::make_shared<WendleCredentials>();
    credentials->setAuthenticationType(kBasic);
    credentials->setUserName("bob");
    credentials->setPassword("pa55");
    const auto request = std::make_shared<WendleRequest>(enterprise.serviceUrl("/orders"));
    request->setMethod(kPost);
    request->setBody("order=7");
    request->addHeader({"X-Product", "wendle"});
    request->setCredentials(credentials);
    const auto response = std::make_shared<WendleResponse>();

    ASSERT_EQ(client.execute(request, response), 0);
    EXPECT_EQ(response->getResponseCode(), 201u);
    EXPECT_EQ(response->getBody(), "POST order=7 Basic Ym9iOnBhNTU= wendle");

    // The request shares the credentials: a token set after they were given to it is what goes out, under the
    // type that they had when they were given.
    credentials->setAuthenticationType(kToken);
    request->setCredentials(credentials);
    credentials->setToken("t0k3n");
    ASSERT_EQ(client.execute(request, response), 0);
    EXPECT_EQ(response->getBody(), "POST order=7 Bearer t0k3n wendle");
    EXPECT_EQ(enterprise.service().requestCount(), 2u);
}

TEST_F(HostProductScenarioTest, HandsOverTheResponseOfAFailedTransfer) {
    WendleBasicHttpClient client;
    const auto response = std::make_shared<WendleResponse>();
    const auto request = std::make_shared<WendleRequest>(enterprise.serviceUrl("/"));
    enterprise.service().fallback([](const test::ReceivedRequest&) { return test::Answer{.status = 503}; });
    EXPECT_EQ(client.execute(request, response), 0) << "an HTTP error is an answer";
    EXPECT_EQ(response->getResponseCode(), 503u);

    // The internal service's certificate chains to the enterprise's root only; a server of another root is refused.
    test::CertificateMaker maker;
    const auto stranger = maker.make(test::CertSpec::root("Stranger"));
    const auto leaf = maker.make(test::CertSpec::server("localhost", stranger));
    test::ScriptedHttpServer impostor(test::TlsIdentity{leaf.pem(), leaf.keyPem()});
    const auto refused = std::make_shared<WendleResponse>();
    EXPECT_NE(client.execute(std::make_shared<WendleRequest>(impostor.url("/")), refused), 0);
    EXPECT_EQ(refused->getResponseCode(), 0u);
    EXPECT_EQ(impostor.requestCount(), 0u);
}

}  // namespace
}  // namespace vyn::scenario
