/*
 * Checks which network hints and edge events are reported when a request ends. A mocked
 * transformer decides whether a request counts as an edge request, and a recording reporter turns
 * each callback into one string, so a test compares the kind, label, server and order of events at
 * once. General hints depend on the transfer result alone, while edge events also look at the HTTP
 * code, the Server header, the policy and the URLs given up in a failover.
 */
#include "http/transfer/HttpNetworkEvent.h"

#include <mutex>

#include <gtest/gtest.h>

#include "http/fakes/MockEdgeTransformer.h"
#include "http/transfer/HttpRequestData.h"
#include "vyn/http/EdgePolicy.h"

namespace vyn::http {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

/// Records every event as "hint-kind label" or "edge label @host", in order.
class RecordingReporter : public HttpNetworkEventReporter {
public:
    // Each override adds its own prefix, so two callbacks that got the same label would still be
    // told apart.
    void hintNetworkInterfaceMightHaveDropped(const std::string& label) override { add("dropped " + label); }
    void hintNetworkStackNotReady(const std::string& label) override { add("notReady " + label); }
    void hintNetworkIsInUse(const std::string& label) override { add("inUse " + label); }
    void edgeInfrastructureEvent(const std::string& label, const std::string& server) override {
        add("edge " + label + " @" + server);
    }

    std::vector<std::string> events;

private:
    void add(std::string event) {
        // Guards the push, so callbacks from several threads could not corrupt the list.
        std::lock_guard lock(mutex_);
        events.push_back(std::move(event));
    }
    std::mutex mutex_;
};

class HttpNetworkEventTest : public ::testing::Test {
protected:
    // Makes a finished request to edge1.example. The edge flag is not kept in the request: it sets
    // the default answer of the shared mock for any request, so the latest call to this helper
    // decides for all that follow.
    std::shared_ptr<HttpRequestData> request(bool edge, long code = 200, const std::string& server = "") {
        auto data = std::make_shared<HttpRequestData>(std::make_shared<Request>("https://edge1.example/api"), nullptr);
        data->response.code = code;
        if (!server.empty()) {
            // An empty server argument adds no header, so the request then looks like one answered
            // without a Server line.
            data->response.headers->push_back({"Server", server});
        }
        ON_CALL(*transformer_, isRequestTransformed(_)).WillByDefault(Return(edge));
        return data;
    }

    std::vector<std::string> notify(
        HttpClientResult::Result result, const std::shared_ptr<HttpRequestData>& data,
        const std::shared_ptr<common::Policy>& policy = EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY) {
        // Starts each call with an empty list, which lets one test call notify repeatedly and
        // compare only the events of the last call.
        reporter_->events.clear();
        event_.notifyNetworkEventReporter(result, data, policy);
        return reporter_->events;
    }

    std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
    std::shared_ptr<NiceMock<test::MockEdgeTransformer>> transformer_ =
        std::make_shared<NiceMock<test::MockEdgeTransformer>>();
    // Must stay below reporter_ and transformer_: members are initialised in the order of
    // declaration, and this one is built from both.
    HttpNetworkEvent event_{reporter_, transformer_};
};

using Events = std::vector<std::string>;

TEST_F(HttpNetworkEventTest, HintsForEveryRequest) {
    EXPECT_EQ(notify(HttpClientResult::UNRESOLVED_HOST_ERROR, request(false)),
              Events{"dropped vynnetutils.http.unresolvedHostError"});
    EXPECT_EQ(notify(HttpClientResult::HOST_UNREACHABLE_ERROR, request(false)),
              Events{"dropped vynnetutils.http.hostUnreachableError"});
    // A 503 is still SUCCESS at transfer level, so the network is reported as in use. The edge
    // server name has no effect because the request was not transformed.
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, request(false, 503, "QZ_C")),
              Events{"inUse vynnetutils.http.clientRequestSuccessful"});
    // A timeout gives no general hint; the same result does give an edge event when the request is
    // an edge request.
    EXPECT_EQ(notify(HttpClientResult::CONNECTION_TIMEOUT_ERROR, request(false)), Events{});
}

TEST_F(HttpNetworkEventTest, ConnectionFailuresOfEdgeRequests) {
    // The server reported is the host of the request URL, here edge1.example, without scheme or
    // path.
    EXPECT_EQ(notify(HttpClientResult::CONNECTION_TIMEOUT_ERROR, request(true)),
              Events{"edge vynnetutils.edge.connectionTimeout @edge1.example"});
    // One result can cause two events, and the general hint comes before the edge event.
    EXPECT_EQ(notify(HttpClientResult::HOST_UNREACHABLE_ERROR, request(true)),
              (Events{"dropped vynnetutils.http.hostUnreachableError",
                      "edge vynnetutils.edge.hostUnreachableError @edge1.example"}));
    EXPECT_EQ(notify(HttpClientResult::CERTIFICATE_VALIDATION_ERROR, request(true)),
              Events{"edge vynnetutils.edge.certValidationError @edge1.example"});
    // Not every connection failure is reported: a failed TLS connection gives no event, unlike a
    // certificate that did not validate.
    EXPECT_EQ(notify(HttpClientResult::SSL_CONNECTION_ERROR, request(true)), Events{});
}

TEST_F(HttpNetworkEventTest, EdgeServerAnswers) {
    const struct {
        long code;
        const char* server;
        // Null means that only the general in-use hint is expected. The rows show that the server
        // name matches in any letter case but must match whole: qz_c counts, QZ_C/1.2 does not.
        // They also show that 502 is reported for QZ_E and not for QZ_C.
        const char* label;
    } cases[] = {
        {503, "qz_c", "vynnetutils.edge.serviceUnavailable"},
        {503, "QZ_C/1.2", nullptr},
        {500, "QZ_E", "vynnetutils.edge.internalServerError"},
        {407, "QZ_C", "vynnetutils.edge.authenticationRequired"},
        {502, "QZ_E", "vynnetutils.edge.nextHopFailed"},
        {502, "QZ_C", nullptr},
        {500, "nginx", nullptr},
        {403, "QZ_C", nullptr},  // not an OAuth request
        {200, "QZ_C", nullptr},
    };
    for (const auto& c : cases) {
        // The HTTP code does not affect this hint, so each row starts with it, even those for 500
        // and 503.
        Events expected{"inUse vynnetutils.http.clientRequestSuccessful"};
        if (c.label != nullptr) {
            expected.push_back(std::string("edge ") + c.label + " @edge1.example");
        }
        EXPECT_EQ(notify(HttpClientResult::SUCCESS, request(true, c.code, c.server)), expected)
            << c.code << " " << c.server;
    }
}

TEST_F(HttpNetworkEventTest, ExpiredOAuthTokenUnlessTheRequestBringsItsOwn) {
    auto data = request(true, 403, "QZ_E");
    // With the OAuth type set, a 403 from an edge server is reported as an expired token; the
    // table above has a 403 without it and expects no edge event.
    data->requestWrapper.request->getOptions()->authType = AuthenticationType::OAUTH;
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, data), (Events{"inUse vynnetutils.http.clientRequestSuccessful",
                                                               "edge vynnetutils.edge.oauthExpired @edge1.example"}));
    // Another policy object of the same value is not the constant.
    auto sameValue =
        std::make_shared<EdgePolicy>(EdgePolicy::PolicyValue::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN);
    // Two events, so the expired token is still reported: the policy is recognised by being the
    // same object, not by its value.
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, data, sameValue).size(), 2u);
    // With the constant itself the request brings its own token, so its expiry is no event of the
    // edge and only the hint remains.
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, data,
                     EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN_POLICY),
              Events{"inUse vynnetutils.http.clientRequestSuccessful"});
}

TEST_F(HttpNetworkEventTest, SuccessfulFailoverReportsTheAbandonedServers) {
    auto data = request(true);
    // Two servers given up for different reasons. Only the unresolved host leads to an event
    // below; the TLS failure adds none, just as it adds none when it is the final result.
    const std::vector<FailedUrlInfo> abandoned{{"https://edge0.example/api", HttpClientResult::UNRESOLVED_HOST_ERROR},
                                               {"https://edge9.example/api", HttpClientResult::SSL_CONNECTION_ERROR}};
    {
        // failedUrlInfo is shared state guarded by failoverMutex, so the test takes the lock to
        // fill it and releases it before notify runs.
        PlainLock lock(data->failoverMutex);
        data->failedUrlInfo = abandoned;
    }
    // The event names the abandoned host edge0.example, not edge1.example, which answered in the
    // end.
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, data),
              (Events{"inUse vynnetutils.http.clientRequestSuccessful",
                      "edge edge.successful.failover.unresolvedHostError @edge0.example"}));
    // Without abandoned URLs a successful edge request reports no failover.
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, request(true)),
              Events{"inUse vynnetutils.http.clientRequestSuccessful"});

    auto direct = request(false);
    {
        PlainLock lock(direct->failoverMutex);
        // The same list on a request that is not an edge request gives only the hint.
        direct->failedUrlInfo = abandoned;
    }
    EXPECT_EQ(notify(HttpClientResult::SUCCESS, direct), Events{"inUse vynnetutils.http.clientRequestSuccessful"});
}

TEST(HttpNetworkEventWithoutPeers, SendsNothingWithoutAReporter) {
    // With neither peer nor policy the call must simply return; there is nothing to record, so
    // getting through is the whole check.
    HttpNetworkEvent event(nullptr, nullptr);
    auto data = std::make_shared<HttpRequestData>(std::make_shared<Request>("https://h/"), nullptr);
    event.notifyNetworkEventReporter(HttpClientResult::SUCCESS, data, nullptr);

    auto reporter = std::make_shared<RecordingReporter>();
    // Without a transformer no request can count as an edge request, so the timeout that follows
    // adds no event and only the success hint is left.
    HttpNetworkEvent hintsOnly(reporter, nullptr);
    hintsOnly.notifyNetworkEventReporter(HttpClientResult::CONNECTION_TIMEOUT_ERROR, data, nullptr);
    hintsOnly.notifyNetworkEventReporter(HttpClientResult::SUCCESS, data, nullptr);
    EXPECT_EQ(reporter->events, Events{"inUse vynnetutils.http.clientRequestSuccessful"});
}

}  // namespace
}  // namespace vyn::http
