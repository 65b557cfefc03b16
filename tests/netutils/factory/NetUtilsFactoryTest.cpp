/*
 * Runs the clients and edge requests built by the factory against a local scripted TLS server, and
 * checks which certificate verifier, callbacks, thread pool and edge state they end up using.
 * Synchronous calls are judged by their result and by how many requests the server counted.
 * Asynchronous ones report to lock-guarded listeners that the test polls. The edge state slot and
 * the network event observer are shared by the whole process, so the fixture clears both after
 * each test.
 */
#include "vyn/netutils/NetUtilsFactory.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/support/EdgeFakes.h"
#include "netutils/TrustedTls.h"
#include "support/ScriptedHttpServer.h"
#include "support/WaitUntil.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/cert/PlatformVerificationHandler.h"
#include "vyn/edge/EdgeConfig.h"
#include "vyn/edge/EdgeConfigParams.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/edge/LUMOPolicyManager.h"
#include "vyn/framework/Event.h"
#include "vyn/framework/Task.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/MultiHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/netutils/NetworkEventCallback.h"
#include "vyn/netutils/NetworkEventReporterObserver.h"

namespace vyn::netutils {
namespace {

using ::testing::NiceMock;
using ::testing::Return;
using vyn::test::Answer;
using vyn::test::ScriptedHttpServer;
using vyn::test::waitUntil;

/// Rejects every certificate, and counts how often it was asked.
class RejectingVerifier : public cert::CertVerifier {
public:
    RejectingVerifier() : CertVerifier(nullptr, cert::PlatformVerificationHandler::create()) {}
    using CertVerifier::verifyCertificate;
    // Whichever of the four overloads is called ends in reject(), so the count does not depend on
    // how a client chooses to verify.
    cert::CertResult verifyCertificate(const X509_STORE_CTX*, const Ids&) override { return reject(); }
    cert::CertResult verifyCertificate(const X509_STORE_CTX*, const std::string&, const Ids&,
                                       const std::string&) override {
        return reject();
    }
    cert::CertResult verifyCertificate(const X509_STORE_CTX*, const Ids&, const std::string&) override {
        return reject();
    }
    cert::CertResult verifyCertificate(const X509_STORE_CTX*, const std::string&, const Ids&) override {
        return reject();
    }
    // Atomic, so the test can read the count even if verification runs on a client's own thread.
    std::atomic<int> asked{0};

private:
    cert::CertResult reject() {
        ++asked;
        cert::CertResult result;
        result.result = cert::CertResult::FAILURE;
        return result;
    }
};

/// Records on which thread each request's answer arrived.
class ThreadRecordingListener : public http::HttpClientListener {
public:
    // A failure is recorded just like an answer, since only the delivering thread matters here.
    void onFailure(unsigned int requestId, http::HttpClientResult::Result) override { record(requestId); }
    void onResponse(unsigned int requestId, http::Response&) override { record(requestId); }
    void onProgress(unsigned int, http::ProgressData) override {}

    std::map<unsigned int, std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    // Runs on the thread that delivers the outcome, so the current thread's id is the value
    // wanted. A second outcome for the same id would overwrite the first.
    void record(unsigned int requestId) {
        std::lock_guard lock(mutex_);
        threads_[requestId] = std::this_thread::get_id();
    }
    std::mutex mutex_;
    std::map<unsigned int, std::thread::id> threads_;
};

struct RecordingCallback : NetworkEventCallback {
    void onNetworkEvent(const std::string& name) override {
        std::lock_guard lock(mutex);
        events.push_back(name);
    }
    // Looks for the name anywhere in the list, so other events reported around it do not disturb
    // the test.
    bool heard(const std::string& name) {
        std::lock_guard lock(mutex);
        return std::find(events.begin(), events.end(), name) != events.end();
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

class NetUtilsFactoryTest : public ::testing::Test {
protected:
    // Runs before each test, so repeated initialisation must also return 0. A fatal failure here
    // makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_EQ(GlobalInit(), 0); }
    // Undoes what a test may have left in process-wide state: a published edge state would
    // otherwise steer the clients of later tests, and registered callbacks would go on hearing
    // their events.
    void TearDown() override {
        edge::GlobalEdgeStateSlot::publish(nullptr);
        NetworkEventReporterObserver::resetForTesting();
    }

    static std::shared_ptr<http::Request> request(const std::string& url) {
        auto made = std::make_shared<http::Request>(url);
        // Bounds the transfer, so a stuck connection ends as a failed request and does not hang
        // the test run.
        made->getOptions()->transferTimeout = 20000;
        return made;
    }

    NetUtilsFactory factory;
    // GoogleTest builds a new fixture for each test, so the request count starts at 0 every time.
    ScriptedHttpServer server{test::TrustedTls::get().server};
};

TEST_F(NetUtilsFactoryTest, ClientsVerifyServersThroughTheCertificateVerifiers) {
    server.answer("GET", "/", Answer{.body = "hello"});
    http::Response response;
    EXPECT_EQ(factory.createBasicHttpClient()->execute(request(server.url()), response),
              http::HttpClientResult::SUCCESS);
    EXPECT_EQ(response.body, "hello");

    ScriptedHttpServer stranger{test::TrustedTls::get().untrusted};
    EXPECT_EQ(factory.createBasicHttpClient()->execute(request(stranger.url()), response),
              http::HttpClientResult::CERTIFICATE_VALIDATION_ERROR);

    // The same server was accepted above, so only the verifier passed in can explain the failure
    // this time.
    auto verifier = std::make_shared<RejectingVerifier>();
    EXPECT_EQ(factory.createBasicHttpClient(verifier)->execute(request(server.url()), response),
              http::HttpClientResult::CERTIFICATE_VALIDATION_ERROR);
    EXPECT_GT(verifier->asked.load(), 0);
    // Still 1 after three attempts: both rejected connections ended before a request was sent, and
    // only the first exchange counts.
    EXPECT_EQ(server.requestCount(), 1U);
}

TEST_F(NetUtilsFactoryTest, AHeaderNamedLikeAStatusLineIsAnOrdinaryHeaderOfTheAnswer) {
    // On the wire the second header begins like a status line. Its value exceeds the largest
    // 32-bit int, 2147483647, so reading it as a status code would spoil the 200 expected below or
    // fail outright.
    server.answer("GET", "/", Answer{.body = "whole", .headers = {{"A-Before", "1"}, {"HTTP/1.1", "99999999999"}}});
    http::Response response;
    ASSERT_EQ(factory.createBasicHttpClient()->execute(request(server.url()), response),
              http::HttpClientResult::SUCCESS);
    EXPECT_EQ(response.code, 200);
    EXPECT_EQ(response.body, "whole");
    EXPECT_EQ(response.getHeader("A-Before"), "1");
    EXPECT_EQ(response.getHeader("HTTP/1.1"), "99999999999");
}

TEST_F(NetUtilsFactoryTest, ClientsReportTheirOutcomesToTheHostsCallbacks) {
    auto callback = std::make_shared<RecordingCallback>();
    // Registered before the request is sent, so the event cannot pass unheard.
    NetworkEventReporterObserver::getInstance()->registerForNetworkEvents(callback);
    server.answer("GET", "/", Answer{});
    http::Response response;
    ASSERT_EQ(factory.createBasicHttpClient()->execute(request(server.url()), response),
              http::HttpClientResult::SUCCESS);
    // The event is delivered on the observer's worker and may arrive after execute() has returned,
    // hence the polling.
    EXPECT_TRUE(waitUntil([&] { return callback->heard("hintNetworkIsInUse"); }));
}

TEST_F(NetUtilsFactoryTest, ClientsGivenOnePoolRunTheirRequestsOnIt) {
    server.answer("GET", "/", Answer{});
    // The test relies on a single pool thread: with more, the probe could land on a different
    // thread from the requests and the ids below would not compare equal.
    auto pool = std::make_shared<ThreadPool>(1, 1, "HostPool", 60);
    std::thread::id poolThread;
    Event probed(false);
    pool->enqueue(makeTask("Probe", [&] {
        poolThread = std::this_thread::get_id();
        probed.set();
    }));
    // Waiting for the event also orders the accesses: poolThread is written before set(), so it
    // may be read once the wait succeeds.
    ASSERT_TRUE(probed.waitFor(20000));

    auto listener = std::make_shared<ThreadRecordingListener>();
    std::vector<unsigned int> ids;
    for (int i = 0; i < 2; ++i) {
        // Each round builds its own client and drops it at the end of the round, possibly while
        // the request is still under way; the listener must hear the outcome all the same.
        auto client = factory.createBasicHttpClient(pool);
        auto made = request(server.url());
        made->setListener(listener);
        unsigned int id = 0;
        ASSERT_EQ(client->executeAsync(made, id), http::HttpClientError::SUCCESS);
        ids.push_back(id);
    }
    // The map is keyed by request id, so reaching size 2 also requires the two clients to hand out
    // different ids. With equal ids the second entry would replace the first and the wait would
    // fail.
    ASSERT_TRUE(waitUntil([&] { return listener->threads().size() == 2; }));
    for (const unsigned int id : ids) {
        EXPECT_EQ(listener->threads().at(id), poolThread);
    }
}

/// Records the outcome of each request: 0 for an answer, else the failure.
class OutcomeListener : public http::HttpClientListener {
public:
    void onFailure(unsigned int requestId, http::HttpClientResult::Result result) override {
        record(requestId, result);
    }
    void onResponse(unsigned int requestId, http::Response&) override {
        record(requestId, http::HttpClientResult::SUCCESS);
    }
    void onProgress(unsigned int, http::ProgressData) override {}

    // Turns the asynchronous outcome into a blocking call. If none arrives in time the result is
    // empty, which compares unequal to every Result, so the caller's expectation fails without a
    // separate check.
    std::optional<http::HttpClientResult::Result> outcome(unsigned int requestId) {
        if (!waitUntil([&] {
                std::lock_guard lock(mutex_);
                return outcomes_.count(requestId) != 0;
            })) {
            return std::nullopt;
        }
        // The lock taken inside the wait is released by now, so it is taken again. Entries are
        // never removed, so at() finds the id.
        std::lock_guard lock(mutex_);
        return outcomes_.at(requestId);
    }

private:
    void record(unsigned int requestId, http::HttpClientResult::Result result) {
        std::lock_guard lock(mutex_);
        outcomes_[requestId] = result;
    }
    std::mutex mutex_;
    std::map<unsigned int, http::HttpClientResult::Result> outcomes_;
};

TEST_F(NetUtilsFactoryTest, MultiplexedClientsVerifyAndReportTheSameWay) {
    auto callback = std::make_shared<RecordingCallback>();
    NetworkEventReporterObserver::getInstance()->registerForNetworkEvents(callback);
    server.answer("GET", "/", Answer{.body = "hello"});
    ScriptedHttpServer stranger{test::TrustedTls::get().untrusted};
    auto listener = std::make_shared<OutcomeListener>();
    // Sends one request and waits for its outcome. The listener is attached before the request is
    // queued, or a quick answer could be missed.
    const auto send = [&](const std::shared_ptr<http::MultiHttpClient>& client, const std::string& url) {
        auto made = request(url);
        made->setListener(listener);
        unsigned int id = 0;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void and this lambda returns the outcome.
        EXPECT_EQ(client->enqueueRequest(made, id), http::HttpClientError::SUCCESS);
        return listener->outcome(id);
    };

    const auto client = factory.createMultiHttpClient(2);
    EXPECT_EQ(send(client, server.url()), http::HttpClientResult::SUCCESS);
    // Goes through the client that has just succeeded, so trust won by one server must not carry
    // over to another.
    EXPECT_EQ(send(client, stranger.url()), http::HttpClientResult::CERTIFICATE_VALIDATION_ERROR);
    EXPECT_TRUE(waitUntil([&] { return callback->heard("hintNetworkIsInUse"); }));

    auto verifier = std::make_shared<RejectingVerifier>();
    EXPECT_EQ(send(factory.createMultiHttpClient(verifier, 1), server.url()),
              http::HttpClientResult::CERTIFICATE_VALIDATION_ERROR);
    EXPECT_GT(verifier->asked.load(), 0);
}

struct ForbiddingPolicy : edge::LUMOPolicyManager {
    bool isLUMOAllowed() override { return false; }
};

TEST_F(NetUtilsFactoryTest, ClientsRewriteThroughTheProcessWideEdgeUtilities) {
    // NiceMock keeps calls without a set behaviour quiet; ON_CALL sets answers without demanding
    // that the calls happen.
    auto state = std::make_shared<NiceMock<edge::test::MockGlobalEdgeState>>();
    ON_CALL(*state, isEdgeConnectivityAvailable()).WillByDefault(Return(true));
    ON_CALL(*state, getLUMOPolicyManager()).WillByDefault(Return(std::make_shared<ForbiddingPolicy>()));
    edge::GlobalEdgeStateSlot::publish(state);

    auto client = factory.createBasicHttpClient();
    client->addPolicy(http::EdgePolicy::ALWAYS_USE_EDGE_POLICY);
    http::Response response;
    // SUCCESS means only that the caller got a response. The 403 is made on the client side, as
    // the server's count of 0 shows.
    EXPECT_EQ(client->execute(request(server.url()), response), http::HttpClientResult::SUCCESS);
    EXPECT_EQ(response.code, 403) << "the answer made up for a forbidden edge";
    EXPECT_EQ(server.requestCount(), 0U);
}

TEST_F(NetUtilsFactoryTest, EdgeConfigurationRequestsTravelOverTheirOwnClient) {
    edge::GlobalEdgeStateSlot::publish(std::make_shared<NiceMock<edge::test::MockGlobalEdgeState>>());
    // The answer is scripted for this exact path, and its 401 is what must surface as
    // AUTHENTICATION_FAILED.
    server.answer("GET", "/Y29ycC50ZXN0/get_edge_config", Answer{.status = 401});
    edge::EdgeConfigParams params;
    params.host = "localhost";
    // The port is taken from the running server, so the request reaches this test's instance.
    params.port = static_cast<unsigned int>(server.port());
    params.userName = "alice";
    params.password = SecureString("secret");
    params.domain = "corp.test";
    edge::EdgeConfig config;
    std::string body;

    const auto first = factory.createEdgeConfigRequest();
    // The first request is still held, so its address cannot be reused and unequal pointers prove
    // that each call builds a new object.
    EXPECT_NE(first, factory.createEdgeConfigRequest());
    EXPECT_EQ(first->execute(params, config, body), edge::EdgeConfigRequest::AUTHENTICATION_FAILED);
    // Fatal on mismatch, because the next line indexes the first recorded request. Exactly 1 also
    // shows that the refused login was not tried again.
    ASSERT_EQ(server.requestCount(), 1U);
    // Basic authentication derives this value from the user name and password set above, so
    // changing either means changing this literal too.
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
}

}  // namespace
}  // namespace vyn::netutils
