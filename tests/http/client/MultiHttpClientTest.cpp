#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../fakes/FakeEdgeState.h"
#include "../fakes/MockEdgeTransformer.h"
#include "../fakes/MockHttpNetworkEventReporter.h"
#include "../fakes/RecordingListener.h"
#include "http/client/MultiHttpClientImpl.h"
#include "http/tls/RecordingVerifier.h"
#include "support/LogCapture.h"
#include "support/RawSocketServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "support/TempDir.h"
#include "support/ThreadActivity.h"
#include "support/WaitUntil.h"
#include "support/selftest/SelfSigned.h"
#include "vyn/common/Cookie.h"
#include "vyn/common/FailureManagementPolicy.h"
#include "vyn/dns/DnsHostResolver.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace vyn::http {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using vyn::test::Answer;
using vyn::test::RawSocketServer;
using vyn::test::ScriptedHttpServer;
using vyn::test::waitUntil;

class MockResolver : public dns::DnsHostResolver {
public:
    MockResolver() { ON_CALL(*this, isResolvable(_)).WillByDefault(Return(true)); }
    MOCK_METHOD(bool, isResolvable, (const std::string&), (override));
};

/// A server that answers each request with a body naming its path, on a connection of its own that it then closes.
RawSocketServer echoServer() {
    return RawSocketServer([](const std::string& request, std::size_t) {
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        const std::string body = "body of " + path;
        return RawSocketServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body};
    });
}

/// A server that accepts, reads the request and then never answers.
RawSocketServer silentServer(const std::string& partialAnswer = {}) {
    return RawSocketServer([partialAnswer](const std::string&, std::size_t) {
        return RawSocketServer::Reply{partialAnswer, false};
    });
}

class MultiHttpClientTest : public ::testing::Test {
protected:
    std::shared_ptr<Request> request(const std::string& url, bool withListener = true) {
        auto made = std::make_shared<Request>(url);
        made->getOptions()->transferTimeout = 20000;
        if (withListener) {
            made->setListener(listener);
        }
        return made;
    }

    unsigned int submit(const std::shared_ptr<Request>& made) {
        unsigned int id = 0;
        EXPECT_EQ(client->enqueueRequest(made, id), HttpClientError::SUCCESS);
        return id;
    }

    std::shared_ptr<NiceMock<test::MockEdgeTransformer>> transformer =
        std::make_shared<NiceMock<test::MockEdgeTransformer>>();
    std::shared_ptr<NiceMock<test::MockHttpNetworkEventReporter>> reporter =
        std::make_shared<NiceMock<test::MockHttpNetworkEventReporter>>();
    std::shared_ptr<NiceMock<MockResolver>> resolver = std::make_shared<NiceMock<MockResolver>>();
    std::shared_ptr<test::RecordingListener> listener = std::make_shared<test::RecordingListener>();
    std::shared_ptr<MultiHttpClientImpl> client =
        MultiHttpClientImpl::buildMultiHttpClientImpl(transformer, nullptr, reporter, resolver, 4);
};

TEST_F(MultiHttpClientTest, SubmissionsThatCannotGoAheadAreRefusedAtOnce) {
    unsigned int id = 12345;
    EXPECT_EQ(client->enqueueRequest(nullptr, id), HttpClientError::REQUEST_NOT_SET_ERROR);
    EXPECT_EQ(client->enqueueDownloadRequest(nullptr, id, "/tmp/x"), HttpClientError::REQUEST_NOT_SET_ERROR);
    EXPECT_EQ(client->enqueueRequest(request(""), id), HttpClientError::URL_NOT_SET_ERROR);
    EXPECT_EQ(id, 12345u);

    // A download into what cannot be a file fails the handle's configuration.
    vyn::test::TempDir dir;
    EXPECT_EQ(client->enqueueDownloadRequest(request("http://127.0.0.1:1/"), id, dir.path().string()),
              HttpClientError::INVALID_PARAMETER_ERROR);

    id = 12345;
    client->removePolicy(common::Policy::PolicyNature::IP_FAMILY_PREFERENCE);
    EXPECT_EQ(client->enqueueRequest(request("http://127.0.0.1:1/"), id), HttpClientError::POLICY_NOT_AVAILABLE_ERROR);
    EXPECT_NE(id, 12345u) << "the id is written once the edge policy was found";

    id = 12345;
    client->removePolicy(common::Policy::PolicyNature::EDGE_USAGE);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    EXPECT_EQ(client->enqueueRequest(request("http://127.0.0.1:1/"), id), HttpClientError::POLICY_NOT_AVAILABLE_ERROR);
    EXPECT_EQ(id, 12345u);
    EXPECT_TRUE(log.contains("Edge policy not available")) << log.text();
    EXPECT_EQ(listener->total(), 0u);
}

TEST_F(MultiHttpClientTest, EveryRequestFromManyThreadsGetsExactlyItsOwnOutcome) {
    auto answering = echoServer();
    auto stalling = silentServer();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;

    struct Expected {
        std::optional<HttpClientResult::Result> failure;
        std::string body;
    };
    std::mutex mutex;
    std::map<unsigned int, Expected> expected;
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string path = "/r/" + std::to_string(t) + "/" + std::to_string(i);
                Expected expectation{std::nullopt, "body of " + path};
                std::string url = answering.url(path);
                if (i % 20 == 7) {
                    url = "http://127.0.0.1:1" + path;
                    expectation = {HttpClientResult::HOST_UNREACHABLE_ERROR, ""};
                } else if (i % 50 == 13) {
                    url = stalling.url(path);
                    expectation = {HttpClientResult::CONNECTION_TIMEOUT_ERROR, ""};
                }
                auto made = request(url);
                made->getOptions()->transferTimeout = i % 50 == 13 ? 1000 : 30000;
                unsigned int id = 0;
                ASSERT_EQ(client->enqueueRequest(made, id), HttpClientError::SUCCESS);
                std::lock_guard lock(mutex);
                ASSERT_TRUE(expected.emplace(id, expectation).second) << "id " << id << " handed out twice";
            }
        });
    }
    for (auto& submitter : submitters) {
        submitter.join();
    }
    ASSERT_EQ(expected.size(), std::size_t{kThreads} * kPerThread);
    ASSERT_TRUE(waitUntil([&] { return listener->total() >= expected.size(); }, std::chrono::seconds(120)))
        << listener->total() << " outcomes";

    const auto outcomes = listener->all();
    EXPECT_EQ(outcomes.size(), expected.size());
    for (const auto& [id, expectation] : expected) {
        const auto found = outcomes.find(id);
        ASSERT_NE(found, outcomes.end()) << "no outcome for " << id;
        ASSERT_EQ(found->second.size(), 1u) << "request " << id;
        const auto& outcome = found->second.front();
        EXPECT_EQ(outcome.failure, expectation.failure) << "request " << id;
        EXPECT_EQ(outcome.body, expectation.body) << "request " << id;
        EXPECT_EQ(outcome.code, expectation.failure ? 0 : 200) << "request " << id;
        EXPECT_THAT(outcome.threadName, ::testing::StartsWith("MHttp-P-"));
    }
}

/// A client with one enqueue worker, which a look-up of "blocked.test" holds until released.
class MultiHttpClientCancelTest : public MultiHttpClientTest {
protected:
    MultiHttpClientCancelTest() {
        client = MultiHttpClientImpl::buildMultiHttpClientImpl(transformer, nullptr, reporter, resolver, 1);
        ON_CALL(*resolver, isResolvable("blocked.test")).WillByDefault([this](const std::string&) {
            std::unique_lock lock(mutex_);
            blocked_ = true;
            released_.wait(lock, [this] { return release_; });
            return true;
        });
    }

    /// Holds the only worker, so that the requests submitted next stay queued.
    void blockTheEnqueuePool() {
        queued_.push_back(request("http://blocked.test/"));
        submit(queued_.back());
        ASSERT_TRUE(waitUntil([this] {
            std::lock_guard lock(mutex_);
            return blocked_;
        }));
        for (int i = 0; i < 3; ++i) {
            queued_.push_back(request("http://127.0.0.1:1/queued"));
            submit(queued_.back());
        }
    }

    void releaseTheEnqueuePool() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

    void TearDown() override { releaseTheEnqueuePool(); }

    std::vector<std::shared_ptr<Request>> queued_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool blocked_ = false;  // guarded by mutex_
    bool release_ = false;  // guarded by mutex_
};

TEST_F(MultiHttpClientCancelTest, CancellingReachesStalledAndQueuedRequestsAndReleasesThem) {
    auto stalling = silentServer();
    std::vector<std::shared_ptr<Request>> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(request(stalling.url("/stalled")));
        submit(stalled.back());
    }
    stalled.push_back(request(stalling.url("/no-listener"), false));
    submit(stalled.back());
    ASSERT_TRUE(waitUntil([&] { return stalling.connectionCount() == stalled.size(); }));
    blockTheEnqueuePool();

    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    client->cancelAllRequests();
    EXPECT_TRUE(log.contains(" number of active transfers: 8")) << log.text();
    releaseTheEnqueuePool();
    for (const auto& made : stalled) {
        EXPECT_TRUE(waitUntil([&] { return made.use_count() == 1; })) << "a stalled request was not released";
    }
    for (const auto& made : queued_) {
        EXPECT_TRUE(waitUntil([&] { return made.use_count() == 1; })) << "a queued request was not released";
    }

    // The client goes on serving new requests.
    auto answering = echoServer();
    const auto id = submit(request(answering.url("/after")));
    const auto outcome = listener->outcome(id);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->body, "body of /after");
    EXPECT_EQ(listener->total(), 1u) << "no cancelled request was reported";
}

TEST_F(MultiHttpClientCancelTest, CancellingFromInsideAProgressReportReturns) {
    // A large body of which only the first part comes: enough for one progress report.
    auto stalling =
        silentServer("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(std::size_t{200} * 1024, 'x'));
    std::atomic<int> cancels{0};
    std::weak_ptr<MultiHttpClientImpl> weakClient = client;
    listener->progress = [&](unsigned int) {
        if (auto held = weakClient.lock()) {
            held->cancelAllRequests();
            ++cancels;
        }
    };
    auto first = request(stalling.url("/a"));
    auto second = request(stalling.url("/b"));
    submit(first);
    submit(second);
    ASSERT_TRUE(waitUntil([&] { return cancels > 0; }));
    EXPECT_TRUE(waitUntil([&] { return first.use_count() == 1 && second.use_count() == 1; }));
    EXPECT_EQ(listener->total(), 0u);
}

TEST_F(MultiHttpClientCancelTest, DestructionWithStalledAndQueuedRequestsReturnsWithoutCallbacks) {
    auto stalling = silentServer();
    auto withListener = request(stalling.url("/a"));
    auto withoutListener = request(stalling.url("/b"), false);
    withListener->getOptions()->transferTimeout = 0;
    withoutListener->getOptions()->transferTimeout = 0;
    submit(withListener);
    submit(withoutListener);
    ASSERT_TRUE(waitUntil([&] { return stalling.connectionCount() == 2; }));
    blockTheEnqueuePool();

    auto destroyed = std::async(std::launch::async, [this] { client.reset(); });
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "destruction hangs";
    releaseTheEnqueuePool();
    EXPECT_TRUE(waitUntil([&] { return withListener.use_count() == 1 && withoutListener.use_count() == 1; }));
    for (const auto& made : queued_) {
        EXPECT_TRUE(waitUntil([&] { return made.use_count() == 1; }));
    }
    EXPECT_EQ(listener->total(), 0u);
}

TEST_F(MultiHttpClientTest, TheClientMayBeReleasedFromInsideItsListener) {
    auto answering = echoServer();
    std::weak_ptr<MultiHttpClientImpl> weakClient = client;
    std::shared_ptr<MultiHttpClientImpl> held = std::move(client);
    std::mutex mutex;
    listener->afterOutcome = [&] {
        std::lock_guard lock(mutex);
        held.reset();
    };
    unsigned int id = 0;
    ASSERT_EQ(weakClient.lock()->enqueueRequest(request(answering.url("/last")), id), HttpClientError::SUCCESS);
    ASSERT_TRUE(listener->outcome(id));
    EXPECT_TRUE(waitUntil([&] { return weakClient.expired(); }));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(held);
}

TEST_F(MultiHttpClientTest, KeptConnectionsServeOnlyRequestsThatExpectWhatTheyWereVerifiedFor) {
    ScriptedHttpServer server(vyn::test::selfSignedLocalhost());
    server.answer("GET", "/", Answer{.status = 200, .body = "secret"});
    auto verifier = std::make_shared<test::RecordingVerifier>(true);
    client = MultiHttpClientImpl::buildMultiHttpClientImpl(transformer, verifier, reporter, resolver, 4);
    for (const std::string display : {"", "", "shown.test"}) {
        auto made = request(server.url());
        made->getOptions()->displayIdentifier = display;
        const auto outcome = listener->outcome(submit(made));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->body, "secret");
    }
    EXPECT_EQ(verifier->calls(), (std::vector<test::Call>{{4, "", "", {"localhost"}, "localhost"},
                                                          {4, "", "", {"localhost"}, "shown.test"}}))
        << "like requests share a verification, another identity is verified anew";

    auto rejecting = MultiHttpClientImpl::buildMultiHttpClientImpl(
        transformer, std::make_shared<test::RecordingVerifier>(false), reporter, resolver, 4);
    unsigned int id = 0;
    ASSERT_EQ(rejecting->enqueueRequest(request(server.url()), id), HttpClientError::SUCCESS);
    const auto refused = listener->outcome(id);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->failure, HttpClientResult::CERTIFICATE_VALIDATION_ERROR);
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(MultiHttpClientTest, ARequestFindsNothingOfEarlierRequestsOnTheHandleItBorrows) {
    // Every answer sets a cookie of its own name; one after another, the requests borrow the handles of those before.
    ScriptedHttpServer server;
    server.fallback([](const vyn::test::ReceivedRequest& received) {
        return Answer{.body = "ok", .headers = {{"Set-Cookie", "c" + received.path.substr(1) + "=secret; Path=/"}}};
    });
    for (int i = 0; i < 8; ++i) {
        const auto outcome = listener->outcome(submit(request(server.url("/" + std::to_string(i)))));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->body, "ok");
        EXPECT_EQ(outcome->cookies, std::vector<std::string>{"c" + std::to_string(i)}) << "request " << i;
    }
    for (const auto& received : server.requests()) {
        EXPECT_EQ(received.header("Cookie"), std::nullopt) << received.path;
    }
}

// A handle comes back to the pool with its cookie engine emptied, so the next request on it must give its own
// cookies again, even the same cookie as the request before it on that handle.
TEST_F(MultiHttpClientTest, ARequestOnABorrowedHandleSendsItsOwnCookieAgain) {
    ScriptedHttpServer server;
    server.fallback([](const vyn::test::ReceivedRequest&) { return Answer{.body = "ok"}; });
    // Handed over as hosts hand them: the same cookie object at every request.
    const common::Cookie cookie("127.0.0.1\tFALSE\t/\tFALSE\t0\tgiven\t1");
    for (int i = 0; i < 6; ++i) {
        auto made = request(server.url("/" + std::to_string(i)));
        made->getOptions()->cookies = {cookie};
        const auto outcome = listener->outcome(submit(made));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->body, "ok");
    }
    for (const auto& received : server.requests()) {
        EXPECT_EQ(received.header("Cookie").value_or(""), "given=1") << received.path;
    }
}

TEST_F(MultiHttpClientTest, ABurstsConnectionsAreKeptThroughALullForTheNextBurst) {
    constexpr std::size_t kBurst = 8;
    // Each request of a burst is answered once the whole burst has arrived, so that a burst holds one connection
    // for each of its requests at once.
    struct Gathering {
        std::mutex mutex;
        std::condition_variable arrivedAll;
        std::size_t arrived = 0;
    } gathering;
    ScriptedHttpServer server;
    server.fallback([&gathering](const vyn::test::ReceivedRequest&) {
        std::unique_lock lock(gathering.mutex);
        const std::size_t goal = (++gathering.arrived + kBurst - 1) / kBurst * kBurst;
        gathering.arrivedAll.notify_all();
        gathering.arrivedAll.wait_for(lock, std::chrono::seconds(20), [&] { return gathering.arrived >= goal; });
        return Answer{.body = "burst"};
    });
    server.answer("GET", "/lull", Answer{.body = "lull"});
    const auto runBurst = [&] {
        std::vector<unsigned int> ids;
        for (std::size_t i = 0; i < kBurst; ++i) {
            ids.push_back(submit(request(server.url("/burst"))));
        }
        for (const unsigned int id : ids) {
            const auto outcome = listener->outcome(id);
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->body, "burst");
        }
    };

    runBurst();
    ASSERT_EQ(server.connectionCount(), kBurst);
    // One request at a time, as a host does between bursts: each would end with fewer connections in the cache.
    for (int i = 0; i < 6; ++i) {
        const auto outcome = listener->outcome(submit(request(server.url("/lull"))));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->body, "lull");
    }
    runBurst();
    EXPECT_EQ(server.connectionCount(), kBurst) << "the second burst opened connections of its own";
}

TEST_F(MultiHttpClientTest, AnIdleClientSleepsUntilARequestComes) {
    auto answering = echoServer();
    ASSERT_TRUE(listener->outcome(submit(request(answering.url("/first")))));
    const auto ownThreads = [](const std::string& name) { return name.starts_with("MHttp-"); };
    EXPECT_EQ(vyn::test::ThreadActivity::quietWindow(std::chrono::seconds(2), ownThreads), "");
    const auto outcome = listener->outcome(submit(request(answering.url("/second"))));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->body, "body of /second");
}

TEST_F(MultiHttpClientTest, AnUnresolvableHostIsLookedUpOnceUntilTheCacheIsCleared) {
    EXPECT_CALL(*resolver, isResolvable("dead.test")).Times(2).WillRepeatedly(Return(false));
    auto lookups = [&] { return ::testing::Mock::VerifyAndClearExpectations(resolver.get()); };

    // The host of an HTTPS URL, which the handle's configuration parses, is remembered alike.
    for (const char* url : {"http://dead.test/", "http://dead.test/", "https://dead.test:8443/x"}) {
        const auto outcome = listener->outcome(submit(request(url)));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, HttpClientResult::UNRESOLVED_HOST_ERROR);
        EXPECT_EQ(outcome->threadName, "vyn::http::MultiHttpClientImpl::EnqueueClientDataTask");
    }
    client->clearUnresolvedHostCache();
    const auto outcome = listener->outcome(submit(request("http://dead.test/")));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, HttpClientResult::UNRESOLVED_HOST_ERROR);
    EXPECT_TRUE(lookups());

    // Through a proxy the proxy resolves the host; the client does not look it up.
    EXPECT_CALL(*resolver, isResolvable(_)).Times(0);
    vyn::test::ScriptedProxy proxy([](const vyn::test::ProxyRequest&) {
        return vyn::test::ProxyAnswer{.status = 200, .reason = "OK", .body = "from the proxy"};
    });
    auto proxied = request("http://dead.test/");
    auto server = std::make_shared<Proxy>();
    server->setProxyServer("127.0.0.1:" + std::to_string(proxy.port()), ProxyType::HTTP);
    proxied->setProxy(server);
    const auto answer = listener->outcome(submit(proxied));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->failure, std::nullopt);
    EXPECT_EQ(answer->body, "from the proxy");
}

/// Requests go through the edge, which the transformer rewrites them for.
class MultiEdgeTest : public MultiHttpClientTest {
protected:
    MultiEdgeTest() { edgeState.edge = true; }

    test::FakeEdgeState edgeState;
};

TEST_F(MultiEdgeTest, AFailoverInMidBodyDeliversOnlyTheNextServersBodyOrFile) {
    auto stalling = silentServer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nSTALE-PART-");
    ScriptedHttpServer answering;
    answering.answer("GET", "/file", Answer{.status = 200, .body = "the second server's file"});
    vyn::test::TempDir dir;
    std::atomic<int> eventsBeforeListener{0};
    ON_CALL(*reporter, hintNetworkIsInUse(_)).WillByDefault([&](const std::string&) {
        eventsBeforeListener += listener->total() == 0 ? 1 : 0;
    });

    // Failover URLs come with the edge's rewriting of the request.
    client->addPolicy(EdgePolicy::ALWAYS_USE_EDGE_POLICY);
    ON_CALL(*transformer, transformRequest(_)).WillByDefault([&](const std::shared_ptr<HttpRequestData>& data) {
        data->setFailoverUrls({answering.url("/file")});
        return EdgeTransformer::TransformRequestResult::SUCCESS;
    });
    ON_CALL(*transformer, isRequestTransformed(_)).WillByDefault([](const RequestWrapper& wrapper) {
        return wrapper.request->getOptions()->url != wrapper.url;
    });

    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "to a file" : "into memory");
        auto made = request(stalling.url("/file"));
        made->getOptions()->transferTimeout = 1500;
        unsigned int id = 0;
        if (toFile) {
            ASSERT_EQ(client->enqueueDownloadRequest(made, id, (dir.path() / "download").string()),
                      HttpClientError::SUCCESS);
        } else {
            ASSERT_EQ(client->enqueueRequest(made, id), HttpClientError::SUCCESS);
        }
        const auto outcome = listener->outcome(id);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, std::nullopt);
        EXPECT_EQ(outcome->code, 200);
        EXPECT_EQ(outcome->url, answering.url("/file")) << "the options' URL at the end";
        if (toFile) {
            EXPECT_EQ(dir.read("download"), "the second server's file");
            EXPECT_EQ(outcome->body, "");
        } else {
            EXPECT_EQ(outcome->body, "the second server's file");
        }
        EXPECT_TRUE(waitUntil([&] { return made.use_count() == 1; })) << "the request's state was released";
        EXPECT_EQ(listener->count(id), 1u);
    }
    EXPECT_EQ(eventsBeforeListener, 0) << "the listener hears of the outcome before the network events";
}

TEST_F(MultiEdgeTest, RefusalsAreFailuresAndNeverMadeUpAnswers) {
    using R = EdgeTransformer::TransformRequestResult;
    ScriptedHttpServer server;
    client->addPolicy(EdgePolicy::ALWAYS_USE_EDGE_POLICY);
    const struct {
        R::Result transform;
        bool ignorable;
        HttpClientResult::Result failure;
    } cases[] = {
        {R::EDGE_DISABLED_BY_LUMO_POLICY, true, HttpClientResult::EDGE_DISABLED_BY_LUMO_POLICY},
        {R::EDGE_DISABLED_BY_LUMO_POLICY, false, HttpClientResult::EDGE_DISABLED_BY_LUMO_POLICY},
        {R::EDGE_TOKEN_EXPIRED, true, HttpClientResult::POLICY_NOT_ENFORCED_ERROR},
        {R::EDGE_PROXY_TOKEN_EXPIRED, false, HttpClientResult::POLICY_NOT_ENFORCED_ERROR},
        {R::EDGE_AUTHENTICATION_FAILED, true, HttpClientResult::POLICY_NOT_ENFORCED_ERROR},
        {R::EDGE_AUTHENTICATION_FAILED, false, HttpClientResult::POLICY_NOT_ENFORCED_ERROR},
        {R::MALFORMED_REQUEST, false, HttpClientResult::POLICY_NOT_ENFORCED_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "transform " << c.transform << " ignorable " << c.ignorable);
        client->addPolicy(c.ignorable ? common::FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY
                                      : common::FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY);
        ON_CALL(*transformer, transformRequest(_)).WillByDefault(Return(c.transform));
        const auto outcome = listener->outcome(submit(request(server.url("/"))));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, c.failure);
    }

    // An ignorable failure of another kind lets the request go out as it is.
    client->addPolicy(common::FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY);
    ON_CALL(*transformer, transformRequest(_)).WillByDefault(Return(R::MALFORMED_REQUEST));
    server.answer("GET", "/", Answer{.status = 404, .body = "not here"});
    const auto outcome = listener->outcome(submit(request(server.url("/"))));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, std::nullopt);
    EXPECT_EQ(outcome->code, 404);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(MultiHttpClientTest, BeforeTheEdgeStateIsUpAnEdgeRequestFailsAsPolicyNotEnforced) {
    ScriptedHttpServer server;
    client->addPolicy(EdgePolicy::ALWAYS_USE_EDGE_POLICY);
    const auto outcome = listener->outcome(submit(request(server.url("/"))));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, HttpClientResult::POLICY_NOT_ENFORCED_ERROR);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MultiHttpClientTest, PipeliningChangesAreMadeInOrderOnTheTransferThread) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    client->disableHttpPipelining();
    client->enableHttpPipelining();
    ASSERT_TRUE(waitUntil([&] { return log.contains("Successfully enabled pipelining support."); })) << log.text();
    std::vector<std::string> changes;
    for (const auto& line : log.lines()) {
        if (line.message.find("pipelining support") != std::string::npos) {
            changes.push_back(line.message.substr(line.message.find("] ") + 2));
        }
    }
    EXPECT_THAT(changes, ::testing::ElementsAre("Successfully disabled pipelining support.",
                                                "Successfully enabled pipelining support."));
}

TEST(MultiHttpClientThreadNameTest, NamesEndInFourHexadecimalDigitsOfTheMultiHandle) {
    auto connection = std::make_shared<MultiCurlConnection>();
    const std::string name = getUniqueThreadName(connection, "MHttp-P");
    EXPECT_TRUE(std::regex_match(name, std::regex("MHttp-P-[0-9a-f]{4}"))) << name;
    char expected[8];
    ScopedLock lock(connection->mutex);
    std::snprintf(expected, sizeof expected, "%04x",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(connection->handle.get()) & 0xffff));
    EXPECT_EQ(name.substr(8), expected);
    EXPECT_EQ(getUniqueThreadName(nullptr, "MHttp-P"), "");
}

}  // namespace
}  // namespace vyn::http
