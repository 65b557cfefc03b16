/*
 * Runs BasicHttpClientImpl against a scripted server on this machine, both through execute, which
 * returns the result and fills a Response, and through the asynchronous calls, which hand back an
 * id and report to a listener from a thread pool. The fixture's requests share one recording
 * listener, so a test looks up each outcome by its id. A derived fixture turns the edge on and
 * lets a mock transformer decide whether a request may go out. Where a request must end before any
 * traffic, the server's request count is the proof.
 */
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../fakes/FakeEdgeState.h"
#include "../fakes/MockEdgeTransformer.h"
#include "../fakes/MockHttpNetworkEventReporter.h"
#include "../fakes/RecordingListener.h"
#include "http/client/BasicHttpClientImpl.h"
#include "support/LogCapture.h"
#include "support/RawSocketServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/WaitUntil.h"
#include "vyn/common/FailureManagementPolicy.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/CurlAnswerEvaluator.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace vyn::http {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using vyn::test::Answer;
using vyn::test::ScriptedHttpServer;
using vyn::test::waitUntil;

class BasicHttpClientTest : public ::testing::Test {
protected:
    // Each call makes a fresh request. Without a listener, the outcome of an asynchronous run can
    // be seen only in the log.
    std::shared_ptr<Request> request(const std::string& url, bool withListener = true) {
        auto made = std::make_shared<Request>(url);
        made->getOptions()->transferTimeout = 20000;
        if (withListener) {
            made->setListener(listener);
        }
        return made;
    }

    std::shared_ptr<NiceMock<test::MockEdgeTransformer>> transformer =
        std::make_shared<NiceMock<test::MockEdgeTransformer>>();
    std::shared_ptr<NiceMock<test::MockHttpNetworkEventReporter>> reporter =
        std::make_shared<NiceMock<test::MockHttpNetworkEventReporter>>();
    std::shared_ptr<vyn::ThreadPool> pool = std::make_shared<vyn::ThreadPool>(2, 4, "AsyncHttpReq", 30);
    // Members are initialised in the order they are declared, so the transformer, the reporter and
    // the pool must stay above the client that is built from them.
    std::shared_ptr<BasicHttpClientImpl> client =
        BasicHttpClientImpl::buildBasicHttpClientImpl(transformer, nullptr, pool, reporter);
    std::shared_ptr<test::RecordingListener> listener = std::make_shared<test::RecordingListener>();
    ScriptedHttpServer server;
};

TEST_F(BasicHttpClientTest, ExecuteSendsTheMethodBodyAndUserAgentAndFillsTheResponse) {
    server.answer("GET", "/get", Answer{.status = 200, .body = "got"});
    server.answer("POST", "/post", Answer{.status = 201, .body = "posted"});

    Response response;
    EXPECT_EQ(client->execute(request(server.url("/get")), response), HttpClientResult::SUCCESS);
    EXPECT_EQ(response.code, 200);
    EXPECT_EQ(response.body, "got");

    auto post = request(server.url("/post"));
    post->getOptions()->method = HttpMethod::POST;
    post->getOptions()->body = vyn::SecureString("a=1");
    EXPECT_EQ(client->execute(post, response), HttpClientResult::SUCCESS);
    EXPECT_EQ(response.code, 201);
    EXPECT_EQ(response.body, "posted");

    // The requests are listed in order of arrival: index 0 is the GET, index 1 the POST.
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].body, "a=1");
    EXPECT_TRUE(received[0].header("User-Agent").has_value());
    // The header stays in the host's request, once.
    EXPECT_EQ(post->getOptions()->headers->size(), 1u);
    EXPECT_EQ(post->getOptions()->headers->front().first, "User-Agent");
}

// Both requests go to the same path and differ only in method and header, so a DELETE or an
// X-Only-First left on the reused handle would show up in received[1].
TEST_F(BasicHttpClientTest, NothingOfOneRequestCarriesOverToTheNextOnTheClientsHandle) {
    server.answer("DELETE", "/item", Answer{.status = 204});
    server.answer("GET", "/item", Answer{.status = 200, .body = "item"});

    auto removal = request(server.url("/item"));
    removal->getOptions()->method = HttpMethod::DELETE;
    removal->getOptions()->headers->emplace_back("X-Only-First", "1");
    Response response;
    ASSERT_EQ(client->execute(removal, response), HttpClientResult::SUCCESS);
    ASSERT_EQ(client->execute(request(server.url("/item")), response), HttpClientResult::SUCCESS);

    EXPECT_EQ(response.body, "item");
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "DELETE");
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_FALSE(received[1].header("X-Only-First").has_value());
}

TEST_F(BasicHttpClientTest, ExecuteCopiesTheResponseOutOnFailure) {
    Response response;
    // A code no answer here gives: reading 0 afterwards shows that the failed run overwrote the
    // caller's response and did not leave it alone.
    response.code = 999;
    EXPECT_EQ(client->execute(request("http://127.0.0.1:1/"), response), HttpClientResult::HOST_UNREACHABLE_ERROR);
    EXPECT_EQ(response.code, 0);
}

TEST_F(BasicHttpClientTest, AsynchronousRequestsReachTheListener) {
    server.answer("GET", "/a", Answer{.status = 200, .body = "first"});
    server.answer("GET", "/b", Answer{.status = 404, .body = "second"});

    unsigned int first = 0;
    unsigned int second = 0;
    ASSERT_EQ(client->executeAsync(request(server.url("/a")), first), HttpClientError::SUCCESS);
    ASSERT_EQ(client->executeAsync(request(server.url("/b")), second), HttpClientError::SUCCESS);
    EXPECT_NE(first, second);

    // Looked up by id, so it does not matter which of the two requests the pool finishes first.
    auto outcome = listener->outcome(first);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failure);
    EXPECT_EQ(outcome->body, "first");
    outcome = listener->outcome(second);
    ASSERT_TRUE(outcome);
    // An HTTP error status is still an answer, delivered with its code and body.
    EXPECT_EQ(outcome->code, 404);
    EXPECT_EQ(outcome->body, "second");
}

// A download turns POST into GET. An upload keeps POST but turns GET and DELETE into PUT.
TEST_F(BasicHttpClientTest, SubmissionAdjustsTheMethodOfFileTransfers) {
    struct Case {
        HttpMethod::Type before;
        bool upload;
        HttpMethod::Type after;
    };
    for (const Case& c :
         {Case{HttpMethod::POST, false, HttpMethod::GET}, Case{HttpMethod::POST, true, HttpMethod::POST},
          Case{HttpMethod::GET, true, HttpMethod::PUT}, Case{HttpMethod::DELETE, true, HttpMethod::PUT}}) {
        auto made = request(server.url("/file"));
        made->cancel();  // nothing needs to go out
        made->getOptions()->method = c.before;
        unsigned int id = 0;
        // The paths do not exist, yet no file error is expected: the request was cancelled
        // beforehand, and that is the outcome reported below.
        const auto error = c.upload ? client->uploadAsync(made, id, "/nonexistent/upload")
                                    : client->downloadAsync(made, id, "/nonexistent/download");
        EXPECT_EQ(error, HttpClientError::SUCCESS);
        // Read before the outcome is awaited, because the method has to be settled by the time the
        // submitting call returns.
        EXPECT_EQ(made->getOptions()->method, c.after) << c.before << (c.upload ? " upload" : " download");
        auto outcome = listener->outcome(id);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, HttpClientResult::REQUEST_CANCELLED);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(BasicHttpClientTest, ADownloadThatOnlyTheLastFlushCannotWriteFails) {
    // Small enough to sit in the stream's buffer, so that only closing the file meets the full disk.
    server.answer("GET", "/file", Answer{.body = "short"});
    unsigned int id = 0;
    // On Linux /dev/full opens like a normal file, but every write that reaches it fails for lack
    // of space.
    ASSERT_EQ(client->downloadAsync(request(server.url("/file")), id, "/dev/full"), HttpClientError::SUCCESS);
    const auto outcome = listener->outcome(id);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, HttpClientResult::FILE_WRITE_ERROR);
}

TEST_F(BasicHttpClientTest, WithoutAnEdgePolicyNothingIsSubmittedOrSent) {
    client->removePolicy(common::Policy::PolicyNature::EDGE_USAGE);
    // The id 12345 here and the code 7 below are markers: both must survive, since a client
    // without the policy turns the request down before it assigns an id or touches the response.
    // Compare the refused connection above, where the response is reset to code 0.
    unsigned int id = 12345;
    // The refusal comes back from the call itself and not through the listener.
    EXPECT_EQ(client->executeAsync(request(server.url("/")), id), HttpClientError::POLICY_NOT_AVAILABLE_ERROR);
    EXPECT_EQ(id, 12345u);
    Response response;
    response.code = 7;
    EXPECT_EQ(client->execute(request(server.url("/")), response), HttpClientResult::POLICY_NOT_AVAILABLE_ERROR);
    EXPECT_EQ(response.code, 7);
    EXPECT_EQ(server.requestCount(), 0u);
}

// The policy is missing only for the first run. Putting it back and sending again on the same
// client shows that the failed run left the client usable.
TEST_F(BasicHttpClientTest, AMissingCommonCriteriaPolicyEndsTheRequestBeforeTraffic) {
    client->removePolicy(common::Policy::PolicyNature::COMMON_CRITERIA_USAGE);
    Response response;
    EXPECT_EQ(client->execute(request(server.url("/")), response), HttpClientResult::POLICY_NOT_AVAILABLE_ERROR);
    EXPECT_EQ(server.requestCount(), 0u);
    // The handle was given back: the next request runs.
    client->addPolicy(CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY);
    server.answer("GET", "/", Answer{.status = 200, .body = "ok"});
    EXPECT_EQ(client->execute(request(server.url("/")), response), HttpClientResult::SUCCESS);
}

TEST_F(BasicHttpClientTest, CancellingWhileTheServerIsSilentEndsWithCancelledAndTheNextRequestRuns) {
    server.answer("GET", "/silent", Answer{.status = 200, .body = "late", .stall = true});
    server.answer("GET", "/next", Answer{.status = 200, .body = "next"});

    auto silent = request(server.url("/silent"));
    unsigned int silentId = 0;
    ASSERT_EQ(client->executeAsync(silent, silentId), HttpClientError::SUCCESS);
    // Cancelling only after the server has seen the request makes sure that a transfer under way
    // is interrupted, not one still waiting in the pool.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    silent->cancel();

    auto outcome = listener->outcome(silentId);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, HttpClientResult::REQUEST_CANCELLED);

    // A second request on the same client shows that the cancelled one gave back what it held.
    unsigned int nextId = 0;
    ASSERT_EQ(client->executeAsync(request(server.url("/next")), nextId), HttpClientError::SUCCESS);
    outcome = listener->outcome(nextId);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->body, "next");
}

TEST_F(BasicHttpClientTest, DestroyingThePoolReportsQueuedRequestsAsLost) {
    server.answer("GET", "/silent", Answer{.status = 200, .body = "late", .stall = true});
    // A single thread, so that the stalled request blocks it and the next one has to stay in the
    // queue. The test builds its own client and pool because it destroys both.
    auto onePool = std::make_shared<vyn::ThreadPool>(1, 1, "AsyncHttpReq", 30);
    auto lonely = BasicHttpClientImpl::buildBasicHttpClientImpl(transformer, nullptr, onePool, reporter);
    auto blocker = request(server.url("/silent"));
    unsigned int blockerId = 0;
    unsigned int queuedId = 0;
    ASSERT_EQ(lonely->executeAsync(blocker, blockerId), HttpClientError::SUCCESS);
    // Until the server has seen the blocker, it is not certain that the blocker occupies the
    // pool's only thread.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    ASSERT_EQ(lonely->executeAsync(request(server.url("/silent")), queuedId), HttpClientError::SUCCESS);

    // Cancelled first because destroying the pool waits for the running task, and the server would
    // leave that task stalled.
    blocker->cancel();
    // The client was given the same shared pool, so it goes first; the pool is destroyed only with
    // its last owner.
    lonely.reset();
    onePool.reset();  // waits for the running task; the queued one is dropped unrun

    auto outcome = listener->outcome(queuedId);
    ASSERT_TRUE(outcome);
    // A task dropped unrun still owes its listener an outcome, and REQUEST_LOST tells it apart
    // from the cancelled blocker.
    EXPECT_EQ(outcome->failure, HttpClientResult::REQUEST_LOST);
    outcome = listener->outcome(blockerId);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, HttpClientResult::REQUEST_CANCELLED);
}

// This fixture sets up no edge state, while the policy demands the edge. The asynchronous call is
// still accepted and the failure reaches the listener; the synchronous call has no listener to
// tell and throws to its caller.
TEST_F(BasicHttpClientTest, BeforeTheEdgeStateIsUpAsynchronousRequestsFailAndSynchronousOnesThrow) {
    client->addPolicy(EdgePolicy::ALWAYS_USE_EDGE_POLICY);
    unsigned int id = 0;
    ASSERT_EQ(client->executeAsync(request(server.url("/")), id), HttpClientError::SUCCESS);
    auto outcome = listener->outcome(id);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, HttpClientResult::POLICY_NOT_ENFORCED_ERROR);
    Response response;
    EXPECT_THROW(client->execute(request(server.url("/")), response), std::logic_error);
    EXPECT_EQ(server.requestCount(), 0u);
}

/// The edge refuses every request: the transformer fails with the given result.
class EdgeRefusalTest : public BasicHttpClientTest {
protected:
    // May be called again within a test: the latest ON_CALL default wins, and the table test below
    // relies on the policies changing with each row as well. SUCCESS is a valid result too, and
    // then the request does go out to the server.
    void refuseWith(EdgeTransformer::TransformRequestResult::Result result, bool ignorable) {
        edgeState.internal = false;
        edgeState.edge = true;
        client->addPolicy(EdgePolicy::ALWAYS_USE_EDGE_POLICY);
        client->addPolicy(ignorable ? common::FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY
                                    : common::FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY);
        ON_CALL(*transformer, transformRequest(_)).WillByDefault(Return(result));
    }

    // Only this fixture has an edge state; the base fixture's tests run without one.
    test::FakeEdgeState edgeState;
};

// Each row runs once asynchronously and once synchronously, and both must agree. Some refusals
// become an answer made up by the client, with a code and perhaps a body; others become a failure.
TEST_F(EdgeRefusalTest, RefusalsBecomeMadeUpAnswersOrFailures) {
    using R = EdgeTransformer::TransformRequestResult;
    struct Case {
        R::Result transform;
        bool ignorable;
        std::optional<HttpClientResult::Result> failure;  // else an answer with this code
        long code;
        std::string body;
    };
    // The ignorable flag decides for EDGE_AUTHENTICATION_FAILED: an answer with code 401 when
    // failures may be ignored, a failure of the same name when not. EDGE_DISABLED_BY_LUMO_POLICY
    // gives the same 403 either way.
    const Case cases[] = {
        {R::EDGE_DISABLED_BY_LUMO_POLICY, false, std::nullopt, 403, "DisabledByLUMOPolicy"},
        {R::EDGE_DISABLED_BY_LUMO_POLICY, true, std::nullopt, 403, "DisabledByLUMOPolicy"},
        {R::EDGE_TOKEN_EXPIRED, false, std::nullopt, 401, ""},
        {R::EDGE_PROXY_TOKEN_EXPIRED, true, std::nullopt, 407, ""},
        {R::EDGE_AUTHENTICATION_FAILED, true, std::nullopt, 401, ""},
        {R::EDGE_AUTHENTICATION_FAILED, false, HttpClientResult::EDGE_AUTHENTICATION_FAILED, 0, ""},
        {R::EDGE_SSL_CONNECTION_ERROR, false, HttpClientResult::SSL_CONNECTION_ERROR, 0, ""},
        {R::MALFORMED_REQUEST, false, HttpClientResult::POLICY_NOT_ENFORCED_ERROR, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "transform " << c.transform << " ignorable " << c.ignorable);
        refuseWith(c.transform, c.ignorable);

        unsigned int id = 0;
        ASSERT_EQ(client->executeAsync(request(server.url("/")), id), HttpClientError::SUCCESS);
        auto outcome = listener->outcome(id);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, c.failure);
        EXPECT_EQ(outcome->code, c.code);
        EXPECT_EQ(outcome->body, c.body);

        Response response;
        // A marker to tell an untouched body from one that was written.
        response.body = "kept";
        const auto result = client->execute(request(server.url("/")), response);
        // A made-up answer counts as SUCCESS for the caller, even with code 401, 403 or 407.
        EXPECT_EQ(result, c.failure.value_or(HttpClientResult::SUCCESS));
        if (!c.failure) {
            EXPECT_EQ(response.code, c.code);
            // A made-up answer without a body leaves the caller's body as it was.
            // EDGE_TOKEN_EXPIRED ends with code 401 and "kept", while EDGE_DISABLED_BY_LUMO_POLICY
            // replaces "kept" with its own text.
            EXPECT_EQ(response.body, c.body.empty() ? "kept" : c.body);
        }
    }
    // Holds for the rows with a status code too, since none of those codes came from the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

// With no listener to ask, the log line about the dropped result is the only sign that a run has
// ended, so the test waits for that line after each submission.
TEST_F(EdgeRefusalTest, ARefusalWithoutAListenerSendsNothing) {
    using R = EdgeTransformer::TransformRequestResult;
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    const auto refusals = {R::EDGE_AUTHENTICATION_FAILED, R::EDGE_TOKEN_EXPIRED, R::EDGE_PROXY_TOKEN_EXPIRED,
                           R::EDGE_DISABLED_BY_LUMO_POLICY};
    std::size_t handled = 0;
    for (const bool ignorable : {false, true}) {
        // Called for the policies; the result it sets is replaced in the inner loop before
        // anything is submitted.
        refuseWith(R::EDGE_AUTHENTICATION_FAILED, ignorable);
        for (auto refusal : refusals) {
            SCOPED_TRACE(testing::Message() << "transform " << refusal << " ignorable " << ignorable);
            ON_CALL(*transformer, transformRequest(_)).WillByDefault(Return(refusal));
            unsigned int id = 0;
            ASSERT_EQ(client->executeAsync(request(server.url("/"), false), id), HttpClientError::SUCCESS);
            ASSERT_TRUE(waitUntil([&] {
                std::size_t dropped = 0;
                for (const auto& line : log.lines()) {
                    dropped += line.message == "No listener is available to notify the client of the result." ? 1 : 0;
                }
                // The captured log grows over all eight runs, two settings times four refusals. In
                // the third run handled is 2, so the wait ends at three such lines.
                return dropped == handled + 1;
            })) << log.text();
            ++handled;
        }
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(EdgeRefusalTest, ARunEndedByAnyExceptionTellsTheListenerOnceAndGivesBackTheHandle) {
    struct ThrowingEvaluator : CurlAnswerEvaluator {
        // An int is not a std::exception, so a handler for that type alone would let it through.
        HttpClientResult::Result curlCodeToResult(CURLcode, HttpRequestData*) override { throw 42; }
    };
    // SUCCESS lets requests pass the edge, so this call serves only to set the edge state and the
    // policies.
    refuseWith(EdgeTransformer::TransformRequestResult::SUCCESS, false);
    server.answer("GET", "/", Answer{.status = 200, .body = "served"});
    // The first two throw from the transformer, an int and then a std::runtime_error. The third
    // has to make the transformer succeed again, or the run would end there and never reach the
    // evaluator that throws.
    const std::function<void()> throwers[] = {
        [this] { ON_CALL(*transformer, transformRequest(_)).WillByDefault(::testing::Throw(42)); },
        [this] {
            ON_CALL(*transformer, transformRequest(_)).WillByDefault(::testing::Throw(std::runtime_error("edge")));
        },
        // Thrown while the request holds the client's one handle.
        [this] {
            ON_CALL(*transformer, transformRequest(_))
                .WillByDefault(Return(EdgeTransformer::TransformRequestResult::SUCCESS));
            client->setCurlAnswerEvaluator(std::make_shared<ThrowingEvaluator>());
        },
    };
    for (const auto& makeItThrow : throwers) {
        makeItThrow();
        unsigned int id = 0;
        ASSERT_EQ(client->executeAsync(request(server.url("/")), id), HttpClientError::SUCCESS);
        auto outcome = listener->outcome(id);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, HttpClientResult::UNKNOWN_ERROR);
        // Exactly one call: the exception must not lead to a second report on top of the first.
        EXPECT_EQ(listener->count(id), 1u);
    }

    // The throwing evaluator stays on the client after the loop, so both hooks are put back before
    // the final request. That request can be served only if the earlier runs released the handle.
    ON_CALL(*transformer, transformRequest(_)).WillByDefault(Return(EdgeTransformer::TransformRequestResult::SUCCESS));
    client->setCurlAnswerEvaluator(std::make_shared<CurlAnswerEvaluator>());
    unsigned int id = 0;
    ASSERT_EQ(client->executeAsync(request(server.url("/")), id), HttpClientError::SUCCESS);
    const auto outcome = listener->outcome(id);
    ASSERT_TRUE(outcome) << "the handle came back";
    EXPECT_EQ(outcome->body, "served");
}

// Destructors are noexcept by default, so an exception that left the task's destructor would end
// the whole process.
TEST_F(BasicHttpClientTest, AListenerThatThrowsAnythingOnALostRequestEndsNoThread) {
    struct ThrowingListener : HttpClientListener {
        void onFailure(unsigned int, HttpClientResult::Result) override { throw 42; }
        void onResponse(unsigned int, Response&) override {}
        void onProgress(unsigned int, ProgressData) override {}
    };
    // Made without the recording listener, because the throwing one takes its place.
    auto lost = request(server.url("/"), false);
    lost->setListener(std::make_shared<ThrowingListener>());
    auto requestData = std::make_shared<HttpRequestData>(lost, nullptr);
    // Opened before the task's scope, so that it catches what the destructor logs.
    vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
    {
        // Dropped unrun, as a cleared pool drops it: the host's exception must stay inside the destructor.
        BasicHttpClientImpl::AsyncTask task(nullptr, requestData);
    }
    // The listener throws and records nothing, so the log line is the evidence that it was called
    // and its exception caught.
    EXPECT_TRUE(log.contains("The listener failed on a lost request")) << log.text();
}

}  // namespace
}  // namespace vyn::http
