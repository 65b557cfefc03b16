/*
 * Carries out HTTP requests over libcurl, on the caller's thread or as a task on a thread pool.
 * Both roads enforce the edge policy first, which may end the request with a made-up answer or a
 * failure, and then meet in executeImpl. That calls performRequest, which configures the
 * connection, transfers, moves on to failover URLs and leaves its outcome in a RequestOutcome. A
 * 407 from the proxy hands the outcome to a shared completion, because the proxy-authentication
 * handler may then settle or repeat the request on another thread while executeImpl waits. The
 * synchronous road moves the response to its caller, while the task tells the request's listener.
 */
#include "http/client/BasicHttpClientImpl.h"

#include <array>
#include <atomic>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "common/policy/PolicyCast.h"
#include "framework/util/ThreadSpares.h"
#include "http/client/RequestPreparation.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/utils/UrlPartsScope.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/common/ApplicationEventHandler.h"
#include "vyn/common/FailureManagementPolicy.h"
#include "vyn/framework/Event.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

using TransformResult = EdgeTransformer::TransformRequestResult;
using log::pii;

constexpr const char* kNoListener = "No listener is available to notify the client of the result.";
constexpr const char* kLumoBody = "DisabledByLUMOPolicy";
constexpr const char* kNoCommonCriteria = "CC Mode usage policy not available.";

}  // namespace

/// What performRequest's callers share: the outcome, the event that wakes executeImpl, and whether the request has
/// completed, after which a late retry from the proxy-authentication handler must not send it again.
struct RequestCompletion {
    /// Only the first outcome counts: a retry that the handler runs after the request finished sends nothing.
    void complete(HttpClientResult::Result result, bool finishedEarly) {
        // The exchange lets a single caller through, so `outcome`, a plain struct without a lock,
        // has one writer. Testing and setting the flag in two steps would let two threads write it
        // at once.
        if (completed.exchange(true)) {
            return;
        }
        outcome = {result, finishedEarly};
        // The release half of the exchange publishes `outcome` to the thread in await. If complete
        // comes first, the stage goes from RUNNING to DELIVERED and the event stays unset, as
        // nobody waits on it. If await came first, the exchange answers AWAITED and the event has
        // to be set to wake it.
        if (stage.exchange(DELIVERED, std::memory_order_acq_rel) == AWAITED) {
            done.set();
        }
    }

    /// The outcome, once delivered. The handler may have delivered it already, on this thread or its own: only an
    /// outcome still to come needs the event.
    HttpRequestResult await() {
        // To be called once per completion. With the outcome already there, the first call answers
        // at once but leaves AWAITED behind, so a second call would wait for an event that nobody
        // sets.
        if (stage.exchange(AWAITED, std::memory_order_acq_rel) != DELIVERED) {
            done.wait();
        }
        return outcome;
    }

    enum Stage { RUNNING, DELIVERED, AWAITED };

    HttpRequestResult outcome;
    // Kept apart from `stage`, which await changes as well: a stage of AWAITED says nothing about
    // whether an outcome has been written.
    std::atomic<bool> completed{false};
    /// Which of complete and await came first; the later one learns it from the exchange.
    std::atomic<Stage> stage{RUNNING};
    vyn::Event done{false};
};

/// Where performRequest leaves the outcome of a request: in `direct` while it settles the request on the thread that
/// runs it, in `shared` from the moment the proxy-authentication handler may settle it from another thread. Nearly
/// every request is settled where it runs and needs no shared completion.
struct RequestOutcome {
    // `shared` has to be set before the handler gets hold of the request. Until then only the
    // thread that runs the request writes `direct`, so it needs no synchronisation.
    void deliver(HttpClientResult::Result result, bool finishedEarly) {
        if (shared) {
            shared->complete(result, finishedEarly);
        } else {
            direct = {result, finishedEarly};
        }
    }

    /// The outcome, once delivered.
    HttpRequestResult await() const { return shared ? shared->await() : direct; }

    // Null until an attempt meets a 407 from the proxy. A retry starts with it already set, so
    // whatever that attempt delivers reaches the same waiting thread.
    std::shared_ptr<RequestCompletion> shared;
    HttpRequestResult direct;
};

namespace {

/// The code of the made-up answer to an edge authentication failure; 0 for any other transform result.
long authenticationFailureCode(TransformResult::Result result) {
    if (result == TransformResult::EDGE_TOKEN_EXPIRED) {
        VYN_LOG_INFO(kLogger) << "Edge policy not enforced. token is expired, set response code 401";
        return 401;
    }
    if (result == TransformResult::EDGE_PROXY_TOKEN_EXPIRED) {
        VYN_LOG_INFO(kLogger) << "Edge policy not enforced. token is expired, set response code 407";
        return 407;
    }
    if (result == TransformResult::EDGE_AUTHENTICATION_FAILED) {
        VYN_LOG_INFO(kLogger)
            << "Edge policy not enforced. username or password is invalid or expired, set response code 401";
        return 401;
    }
    return 0;
}

/// What the client does with a request whose edge policy was not enforced, on the synchronous and the asynchronous
/// road alike.
enum class EdgeRefusal {
    /// The failure may be ignored: the request goes out as it stands.
    SEND_ANYWAY,
    /// The made-up 403 answer of an edge that the LUMO policy disables.
    ANSWER_DISABLED_BY_LUMO,
    /// The made-up 401 or 407 answer of an authentication failure.
    ANSWER_AUTHENTICATION_FAILURE,
    /// The request ends with the failure that edgeFailureResult names.
    FAIL,
};

// Expired tokens and an edge disabled by LUMO are answered whatever `failureCanBeIgnored` says;
// the flag matters for the other results. EDGE_AUTHENTICATION_FAILED, for example, becomes a 401
// answer when the failure can be ignored and ends the request when it cannot. A result without a
// case of its own, such as EDGE_SSL_CONNECTION_ERROR, is sent anyway or fails by the same flag.
EdgeRefusal decideOnEdgeRefusal(TransformResult::Result result, bool failureCanBeIgnored) {
    switch (result) {
        case TransformResult::EDGE_DISABLED_BY_LUMO_POLICY:
            return EdgeRefusal::ANSWER_DISABLED_BY_LUMO;
        case TransformResult::EDGE_TOKEN_EXPIRED:
        case TransformResult::EDGE_PROXY_TOKEN_EXPIRED:
            return EdgeRefusal::ANSWER_AUTHENTICATION_FAILURE;
        case TransformResult::EDGE_AUTHENTICATION_FAILED:
            return failureCanBeIgnored ? EdgeRefusal::ANSWER_AUTHENTICATION_FAILURE : EdgeRefusal::FAIL;
        default:
            return failureCanBeIgnored ? EdgeRefusal::SEND_ANYWAY : EdgeRefusal::FAIL;
    }
}

// Gives the address as a string, which the log lines can then pass through pii.
std::string toText(const ip::IpAddress& address) {
    std::ostringstream out;
    out << address;
    return out.str();
}

// Sets the code and the body alone; the other fields of `response` keep what they held. Both roads
// report this answer as a completed request, so the 403 is the sign that nothing was sent.
void writeLumoAnswer(Response& response) {
    VYN_LOG_INFO(kLogger) << "HTTP connection is disabled by LUMO Policy(No Service). Set response code 403";
    response.code = 403;
    response.body = kLumoBody;
}

/// The result that a non-ignorable edge failure other than an authentication answer ends with.
HttpClientResult::Result edgeFailureResult(TransformResult::Result result) {
    if (result == TransformResult::EDGE_AUTHENTICATION_FAILED) {
        VYN_LOG_INFO(kLogger) << "Edge authentication failed";
        return HttpClientResult::EDGE_AUTHENTICATION_FAILED;
    }
    if (result == TransformResult::EDGE_SSL_CONNECTION_ERROR) {
        VYN_LOG_INFO(kLogger) << "Edge SSL/TLS connection failed";
        return HttpClientResult::SSL_CONNECTION_ERROR;
    }
    VYN_LOG_INFO(kLogger) << "Edge policy not enforced";
    return HttpClientResult::POLICY_NOT_ENFORCED_ERROR;
}

/// removeTransformedCookies with the client's edge policy as the caller read it.
void removeTransformedCookies(const std::shared_ptr<HttpRequestData>& requestData,
                              const std::shared_ptr<common::Policy>& edgePolicy,
                              const std::shared_ptr<EdgeTransformer>& edgeTransformer) {
    const auto* policy = common::policyAs<EdgePolicy>(edgePolicy.get());
    if (policy == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Edge policy not available.";
        return;
    }
    // Passes the URL from the request's own options, not `requestWrapper.url`, which executeImpl
    // reports as the response's URL for a transformed request. An enforcing failure is only
    // logged, since the transfer is over and its result stands.
    const auto result =
        policy->enforce(requestData->response, requestData->requestWrapper.request->getOptions()->url, edgeTransformer);
    if (result != common::Policy::PolicyEnforcingResult::SUCCESS) {
        VYN_LOG_INFO(kLogger) << "Edge policy not enforced.";
    }
}

// A policy that does not cast to EdgePolicy counts as a failure without the transformer being
// asked. `transformResult` then keeps its earlier value, and that is what the caller's refusal
// decision reads.
common::Policy::EnforcingResult enforceEdgePolicy(const std::shared_ptr<common::Policy>& policy,
                                                  const std::shared_ptr<HttpRequestData>& requestData,
                                                  const std::shared_ptr<EdgeTransformer>& transformer) {
    const auto* edgePolicy = common::policyAs<EdgePolicy>(policy.get());
    if (edgePolicy == nullptr) {
        return common::Policy::PolicyEnforcingResult::ENFORCING_FAILURE;
    }
    return edgePolicy->enforce(requestData, transformer);
}

// For requests that end without a transfer to report. The connection goes back here, before the
// delivery, because executeImpl returns at once on an outcome marked as finished early and so
// skips its own return of the connection and the network event.
void finishEarly(const std::shared_ptr<HttpRequestData>& requestData, RequestOutcome& outcome,
                 HttpClientResult::Result result) {
    requestData->returnEasyCURLConnection();
    outcome.deliver(result, true);
}

/// What the proxy-authentication handler hears of a transfer of a request that uses the system proxy.
struct ProxyUse {
    // False makes tellProxyInUse do nothing, and the other two fields then carry no meaning.
    bool report = false;
    bool applied = false;
    std::string scheme;
};

/// Read before the request completes: from then on its thread, or a retry on the handler's pool, owns the data.
ProxyUse proxyUseOf(const HttpRequestData& requestData) {
    const auto& request = requestData.requestWrapper.request;
    if (!request->getIsUseSystemProxy()) {
        return {};
    }
    const Response& response = requestData.response;
    if (response.throughProxy) {
        return {true, true, response.proxyAuthenticationScheme};
    }
    // Reached when the transfer did not go through a proxy. An empty proxy URL is reported as a
    // system proxy that was not applied; a proxy that has a URL but was not used, or no proxy
    // object at all, falls through to the silent answer below.
    if (auto proxy = request->getProxy(); proxy && proxy->getURL().empty()) {
        return {true, false, response.proxyAuthenticationScheme};
    }
    return {};
}

// Takes its argument by value so that the scheme can be moved on to the handler; callers give up
// their copy.
void tellProxyInUse(ProxyUse use) {
    if (use.report) {
        ProxyAuthenticationHandler::getInstance()->updateProxyInfo(use.applied, std::move(use.scheme));
    }
}

}  // namespace

BasicHttpClient::BasicHttpClient(const std::set<std::shared_ptr<common::Policy>>& policies, bool followsDefaultPolicies)
    : PolicyDriven(policies, followsDefaultPolicies) {}

BasicHttpClient::~BasicHttpClient() = default;

// ---------------------------------------------------------------------------------------------------------------
// Transfer

CURLcode performCurlRequest(const std::shared_ptr<HttpRequestData>& requestData) {
    // Runs one transfer on the connection already lent to the request, which must be there: the
    // pointer is used unchecked, and performRequest tests it beforehand. The password reset and
    // the timing log follow whatever code curl answers, so a failed transfer gets them too.
    VYN_LOG_DEBUG(kLogger) << "About to perform curl connection request " << requestData->formattedRequestID();
    auto* const connection = requestData->lentConnection();
    connection->journal.seal();
    const CURLcode code = curl_easy_perform(connection->get());
    CurlHttpUtils::resetCurlPassword(requestData);
    CurlHttpUtils::logOperationTiming(requestData);
    return code;
}

// Delivers to `outcome` on each path, except that after a 407 from the proxy the delivery is left
// to the handler's functions and may come after this function has returned. The retry function
// calls it again with the same client and request data, so nothing here may assume that it is the
// request's first attempt.
void performRequest(const std::shared_ptr<HttpClientData>& clientData,
                    const std::shared_ptr<HttpRequestData>& requestData, RequestOutcome& outcome) {
    clientData->provideEasyCURLConnection(requestData);
    auto* const connection = requestData->lentConnection();
    // Two things can be absent: the lent connection itself and the curl handle inside it. Both are
    // tested before anything below uses them.
    if (!connection || !connection->get()) {
        VYN_LOG_ERROR(kLogger) << "No CURL connection available";
        finishEarly(requestData, outcome, HttpClientResult::UNKNOWN_ERROR);
        return;
    }

    HttpClientResult::Result result = HttpClientResult::SUCCESS;
    // Each pass is a whole attempt on one URL. The request is configured again and both policies
    // are enforced after that, so a failover URL is held to the same rules as the first. A failure
    // in any of these steps ends the request without trying the URLs that are left.
    for (;;) {
        if (!CurlHttpUtils::configureEasyRequest(requestData)) {
            VYN_LOG_ERROR(kLogger) << "There was an issue configuring the request.";
            finishEarly(requestData, outcome, HttpClientResult::HTTP_CONFIGURATION_ERROR);
            return;
        }
        if (auto policyResult = requestData->enforceIpFamilyPreferencePolicy();
            policyResult != HttpClientResult::SUCCESS) {
            finishEarly(requestData, outcome, policyResult);
            return;
        }
        if (auto policyResult = requestData->enforceCommonCriteriaUsagePolicy();
            policyResult != HttpClientResult::SUCCESS) {
            finishEarly(requestData, outcome, policyResult);
            return;
        }
        // Closing the download shows a write error that only the last flush meets, and a connection refused for
        // its TLS identity reads as the failed handshake it stands for. The next attempt opens the file afresh.
        const CURLcode code = CurlHttpUtils::closeTransferFiles(requestData, performCurlRequest(requestData));
        // The evaluator turns curl's code into the client's result and also decides which codes
        // are the server's failure. Only those move on to another URL.
        auto evaluator = clientData->getCurlAnswerEvaluator();
        result = evaluator->curlCodeToResult(code, requestData.get());
        // With two URLs, a server failure on the first finds a failover URL, switches and starts a
        // second pass. If that one fails in the same way, no URL is left and the loop ends with
        // the second result. A success, or a failure that is not the server's, leaves on its first
        // pass.
        if (!evaluator->representServerFailure(code) || !requestData->hasFailoverUrl()) {
            break;
        }
        VYN_LOG_ERROR(kLogger) << "There was an issue performing the call to curl_easy_perform: "
                               << static_cast<int>(code) << " Failing over to the next URL";
        // A cancelled request, or one whose last URL went meanwhile, ends with this attempt's result.
        if (!requestData->switchToNextUrl(result) || !CurlHttpUtils::setUrl(requestData)) {
            break;
        }
    }

    // Failing to read the code is only logged; the outcome still follows `result`.
    if (!CurlHttpUtils::getResponseCode(requestData.get())) {
        VYN_LOG_WARNING(kLogger) << "Failed to get the response code for request " << requestData->formattedRequestID();
    }
    const auto& request = requestData->requestWrapper.request;
    VYN_LOG_INFO(kLogger) << "*-----* "
                          << "HTTP response code " << requestData->response.code << " connect code "
                          << requestData->response.connectCode << " for request " << requestData->formattedRequestID()
                          << " to " << pii(CurlHttpUtils::loggableUrl(request));

    ProxyUse proxyUse = proxyUseOf(*requestData);
    // Tests the code of the proxy's answer to CONNECT, not the response code. A 407 that stands in
    // `response.code` alone takes the other branch and is delivered as an ordinary answer.
    if (requestData->response.connectCode == 407) {
        auto proxy = request->getProxy();
        const std::string proxyAddress = proxy ? proxy->getURL() : std::string();
        // The handler may run either function, and the retry even after the finish function completed the
        // request; whichever runs first settles this attempt and the other does nothing. Either may run on the
        // handler's thread, so the outcome goes to a completion shared with them from here on.
        if (!outcome.shared) {
            // A retry that meets another 407 arrives with the completion set and keeps it. A fresh
            // one would leave executeImpl waiting on the first for good.
            outcome.shared = std::make_shared<RequestCompletion>();
        }
        auto completion = outcome.shared;
        // Belongs to this attempt, whereas `completed` in RequestCompletion belongs to the whole
        // request. A retry that is refused again makes a new flag, and its own pair of functions
        // can still act after this pair has been used up.
        auto settled = std::make_shared<std::atomic<bool>>(false);
        // Captures by value, because the handler may call it after performRequest has returned.
        // Holding the completion also keeps its event alive while complete sets it, even if
        // executeImpl has woken and let go of its own reference.
        auto finish = [result, completion, settled] {
            if (!settled->exchange(true)) {
                completion->complete(result, false);
            }
        };
        // Keeps the client's and the request's data alive until the handler drops the function,
        // however late that is.
        auto retry = [clientData, requestData, completion, settled] {
            if (settled->exchange(true)) {
                return;
            }
            // The order counts: the connection of the refused attempt is given back first, then
            // the client's connection is reset, and only then does performRequest ask for one
            // again.
            requestData->returnEasyCURLConnection();
            clientData->resetEasyCURLConnection();
            // With `shared` filled from the start, an early finish of the retry also reaches the
            // waiting thread. `direct` stays unused, and the object may vanish when the function
            // ends.
            RequestOutcome retried{completion, {}};
            performRequest(clientData, requestData, retried);
        };
        // From this call on a retry may be running on another thread and changing `requestData`.
        // What follows therefore uses only the copy in `proxyUse`, taken earlier.
        ProxyAuthenticationHandler::getInstance()->handleProxyAuthRequired(
            proxyAddress, request->shouldWaitUntilProxyCredentialReady(), std::move(retry), std::move(finish));
        tellProxyInUse(std::move(proxyUse));
    } else {
        // Told before the request completes, so that the host has heard of the proxy when its answer arrives.
        tellProxyInUse(std::move(proxyUse));
        outcome.deliver(result, false);
    }
}

// Blocks until the request is settled, including any retry after proxy authentication. The
// client's edge policy must have been set by then, since its accessor throws otherwise. Any result
// but SUCCESS skips the cookie and address steps.
HttpClientResult::Result executeImpl(const std::shared_ptr<HttpClientData>& clientData,
                                     const std::shared_ptr<HttpRequestData>& requestData) {
    // Comes before the request is looked at or a connection is lent, so after the application is
    // killed a new request costs nothing and has nothing to give back.
    if (netutils::ApplicationEventHandler::getInstance()->isApplicationKilled()) {
        VYN_LOG_WARNING(kLogger) << "Application is killed, Cancel request!";
        return HttpClientResult::REQUEST_CANCELLED;
    }
    if (!clientData || !requestData) {
        VYN_LOG_WARNING(kLogger) << "Internal object is NULL!";
        return HttpClientResult::UNKNOWN_ERROR;
    }
    const auto& request = requestData->requestWrapper.request;
    if (!request) {
        VYN_LOG_WARNING(kLogger) << "Request not set.";
        return HttpClientResult::URL_NOT_SET_ERROR;
    }
    // Reads the options without a null test; execute and enqueueRequest turn away a request that
    // has none.
    if (request->getOptions()->url.empty()) {
        VYN_LOG_INFO(kLogger) << "URL not set";
        return HttpClientResult::URL_NOT_SET_ERROR;
    }

    RequestOutcome delivery;
    performRequest(clientData, requestData, delivery);
    // Answers directly in the usual case. After a 407 from the proxy it waits here until the
    // handler's finish function or a retry completes the request.
    const HttpRequestResult outcome = delivery.await();
    if (outcome.finishedEarly) {
        return outcome.result;
    }
    auto edgePolicy = clientData->getEdgePolicy();
    if (outcome.result != HttpClientResult::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "There was an issue performing the call to curl_easy_perform for request "
                               << requestData->formattedRequestID() << ": " << outcome.result;
        // The connection is given back before the reporter is called, on this path and on the
        // successful one, so it is not held while the reporter runs.
        requestData->returnEasyCURLConnection();
        clientData->httpNetworkEvent.notifyNetworkEventReporter(outcome.result, requestData, edgePolicy);
        return outcome.result;
    }

    // Nothing below changes what the answer depends on, so the network event is told it rather than asking again.
    const bool edgeRequest =
        clientData->edgeTransformer && clientData->edgeTransformer->isRequestTransformed(requestData->requestWrapper);
    if (edgeRequest) {
        // A transformed request reports the wrapper's URL as the URL of its response; otherwise
        // the field is left alone.
        requestData->response.url = requestData->requestWrapper.url;
    }
    // This step and the storing of cookies run while the connection is still lent, before it is
    // given back further down. Neither can spoil the result: a failure is logged and the request
    // still ends in SUCCESS.
    if (!CurlHttpUtils::getIpAddress(requestData)) {
        VYN_LOG_DEBUG(kLogger) << "Unable to get the IP addresses for request " << requestData->formattedRequestID();
    } else {
        VYN_LOG_DEBUG(kLogger) << "Request " << requestData->formattedRequestID()
                               << " -> local IP address: " << pii(toText(requestData->response.localAddress))
                               << ", destination IP address: " << pii(toText(requestData->response.remoteAddress));
    }
    if (!CurlHttpUtils::storeCookies(requestData)) {
        VYN_LOG_WARNING(kLogger) << "Failed to store cookies in the response for request "
                                 << requestData->formattedRequestID();
    }
    requestData->returnEasyCURLConnection();
    // Has to follow storeCookies, which puts the cookies into the response that the edge policy
    // works on here.
    removeTransformedCookies(requestData, edgePolicy, clientData->edgeTransformer);
    // Both files are closed before the reporter hears of the success and before the caller or the
    // listener does, so whoever reacts to it finds the transfer's streams finished.
    requestData->requestWrapper.closeFile(requestData->requestWrapper.downloadStream);
    requestData->requestWrapper.closeFile(requestData->requestWrapper.uploadStream);
    clientData->httpNetworkEvent.notifyNetworkEventReporter(HttpClientResult::SUCCESS, requestData, edgePolicy,
                                                            edgeRequest);
    VYN_LOG_DEBUG(kLogger) << "For request " << requestData->formattedRequestID()
                           << " the total size of the data received is: " << requestData->receivedByteCount
                           << ", the size of the response body is: " << requestData->response.body.size();
    return HttpClientResult::SUCCESS;
}

// For callers that have not read the policy themselves. `clientData` must not be null, and its
// edge policy must have been set.
void removeTransformedCookies(const std::shared_ptr<HttpClientData>& clientData,
                              const std::shared_ptr<HttpRequestData>& requestData) {
    removeTransformedCookies(requestData, clientData->getEdgePolicy(), clientData->edgeTransformer);
}

// ---------------------------------------------------------------------------------------------------------------
// Client

std::shared_ptr<BasicHttpClientImpl> BasicHttpClientImpl::buildBasicHttpClientImpl(
    std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
    std::shared_ptr<vyn::ThreadPool> threadPool, std::shared_ptr<HttpNetworkEventReporter> reporter) {
    // One policy for each of the four natures that execute looks up, so a new client has an answer
    // for every one: no edge, soft failures ignored, both IP families and Common Criteria mode
    // off.
    const std::set<std::shared_ptr<common::Policy>> policies{
        EdgePolicy::NEVER_USE_EDGE_POLICY, common::FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY,
        ip::IpFamilyPreferencePolicy::DUAL_STACK_POLICY, CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY};
    return std::shared_ptr<BasicHttpClientImpl>(new BasicHttpClientImpl(
        policies, std::move(edgeTransformer), std::move(certVerifier), std::move(threadPool), std::move(reporter)));
}

// `clientData_` is shared with the queued tasks and with proxy retries. They hold it themselves
// instead of pointing back to the client, so they can finish after the client is gone.
BasicHttpClientImpl::BasicHttpClientImpl(const std::set<std::shared_ptr<common::Policy>>& policies,
                                         std::shared_ptr<EdgeTransformer> edgeTransformer,
                                         std::shared_ptr<CertVerifier> certVerifier,
                                         std::shared_ptr<vyn::ThreadPool> threadPool,
                                         std::shared_ptr<HttpNetworkEventReporter> reporter)
    : BasicHttpClient(policies, false),
      certVerifier_(std::move(certVerifier)),
      threadPool_(std::move(threadPool)),
      clientData_(HttpClientData::build(std::move(reporter), std::move(edgeTransformer))) {}

BasicHttpClientImpl::~BasicHttpClientImpl() = default;

std::shared_ptr<EasyCURLConnection> BasicHttpClientImpl::getEasyCURLConnection() const {
    return clientData_->getEasyCURLConnection();
}

// performRequest asks for the evaluator after each transfer, so a replacement can also affect
// requests that are already under way, from their next finished attempt on.
void BasicHttpClientImpl::setCurlAnswerEvaluator(std::shared_ptr<CurlAnswerEvaluator> evaluator) {
    clientData_->setCurlAnswerEvaluator(std::move(evaluator));
}

// Blocks until the outcome is known. An answer made up for an edge refusal counts as SUCCESS, so
// callers have to look at the response code as well as the result. An error found before
// executeImpl leaves `response` untouched.
HttpClientResult::Result BasicHttpClientImpl::execute(std::shared_ptr<Request> request, Response& response) {
    if (!request || !request->getOptions()) {
        VYN_LOG_WARNING(kLogger) << "Request not set.";
        return HttpClientResult::URL_NOT_SET_ERROR;
    }
    const UrlPartsScope urlParts;
    // Made and, once the request's last holder lets go, most often freed on the host's thread, which keeps the
    // block for its next request.
    auto requestData = std::allocate_shared<HttpRequestData>(ThreadSpareAllocator<HttpRequestData>(),
                                                             std::move(request), certVerifier_);
    // Without debug lines the look-ups of the edge policy and of the request's policies are one read, as in
    // setPoliesToRequestData; with them each is made where it is logged.
    using Nature = common::Policy::PolicyNature;
    // Read once and reused further down. With debug lines on, only entry 0 of the array is filled,
    // so a log level that changed in between could otherwise send three null policies to
    // setPoliesToRequestData.
    const bool lookUpOneByOne = log::isEnabled(VYN_LOG_LEVEL_DEBUG);
    const auto policies = [this, lookUpOneByOne] {
        if (lookUpOneByOne) {
            // Has four entries although one is used, because both returns of the lambda must have
            // the same type.
            std::array<std::shared_ptr<common::Policy>, 4> edgeOnly;
            edgeOnly[0] = getPolicy(Nature::EDGE_USAGE);
            return edgeOnly;
        }
        // The order fixes the indexes used below: 0 is the edge policy, 1 the IP family, 2 Common
        // Criteria and 3 failure management. Moving one nature here means moving its index too.
        return getPolicies<4>({Nature::EDGE_USAGE, Nature::IP_FAMILY_PREFERENCE, Nature::COMMON_CRITERIA_USAGE,
                               Nature::FAILURE_MANAGEMENT});
    }();
    const auto& edgePolicy = policies[0];
    if (edgePolicy == common::Policy::UNKNOWN_POLICY) {
        VYN_LOG_WARNING(kLogger) << "Edge policy not available";
        return HttpClientResult::POLICY_NOT_AVAILABLE_ERROR;
    }
    if (enforceEdgePolicy(edgePolicy, requestData, clientData_->edgeTransformer) !=
        common::Policy::PolicyEnforcingResult::SUCCESS) {
        const auto transformResult = requestData->transformResult;
        // An SSL failure at the edge, for example, carries on to the transfer when the policy's
        // failure can be ignored, and otherwise returns SSL_CONNECTION_ERROR through
        // edgeFailureResult. An expired proxy token returns SUCCESS with the code 407 in either
        // case.
        switch (decideOnEdgeRefusal(transformResult, policyFailureCanBeIgnored(edgePolicy))) {
            case EdgeRefusal::ANSWER_DISABLED_BY_LUMO:
                writeLumoAnswer(response);
                return HttpClientResult::SUCCESS;
            case EdgeRefusal::ANSWER_AUTHENTICATION_FAILURE:
                return onAuthentiactionFailed(requestData, response);
            case EdgeRefusal::FAIL:
                return edgeFailureResult(transformResult);
            case EdgeRefusal::SEND_ANYWAY:
                break;
        }
    }
    VYN_LOG_DEBUG(kLogger) << "Edge policy enforced successfully with transformed Url: "
                           << pii(CurlHttpUtils::loggableUrl(requestData->requestWrapper.request)) << " for request "
                           << requestData->formattedRequestID();
    // Must come before executeImpl, which reads the policy back from the client's data to remove
    // cookies and to report the network event.
    clientData_->setEdgePolicy(edgePolicy);
    if (lookUpOneByOne) {
        setPoliesToRequestData(requestData);
    } else {
        setPoliesToRequestData(requestData, policies[1], policies[2], policies[3]);
    }
    setUserAgentToRequestData(requestData);
    // The response is handed over whatever the result, so after a failed transfer the caller's
    // object holds what the request data had, not its old content.
    const auto result = executeImpl(clientData_, requestData);
    // Moved, not copied: a large body is never held twice, and no copy of it is left behind to wipe.
    response = std::move(requestData->response);
    return result;
}

HttpClientError::Error BasicHttpClientImpl::executeAsync(std::shared_ptr<Request> request, unsigned int& requestId) {
    return enqueueRequest(request, HTTPFileOperation::NONE, std::string(), requestId);
}

HttpClientError::Error BasicHttpClientImpl::downloadAsync(std::shared_ptr<Request> request, unsigned int& requestId,
                                                          const std::string& filePath) {
    // Changes the caller's own Request, which keeps the GET afterwards. A null request passes
    // through, for enqueueRequest to reject with its error.
    if (request && request->getOptions()) {
        request->getOptions()->method = HttpMethod::GET;
    }
    return enqueueRequest(request, HTTPFileOperation::DOWNLOAD, filePath, requestId);
}

HttpClientError::Error BasicHttpClientImpl::uploadAsync(std::shared_ptr<Request> request, unsigned int& requestId,
                                                        const std::string& filePath) {
    // A POST stays a POST and any other method becomes PUT, so a request left at GET is uploaded
    // with PUT. The change stays on the caller's Request.
    if (request && request->getOptions() && request->getOptions()->method != HttpMethod::POST) {
        request->getOptions()->method = HttpMethod::PUT;
    }
    return enqueueRequest(request, HTTPFileOperation::UPLOAD, filePath, requestId);
}

// SUCCESS means queued, not sent: the outcome of the request reaches its listener later, from the
// task. `requestId` is written only when the request gets past the checks.
HttpClientError::Error BasicHttpClientImpl::enqueueRequest(const std::shared_ptr<Request>& request,
                                                           HTTPFileOperation::Method fileOperation,
                                                           const std::string& filePath, unsigned int& requestId) {
    if (!request || !request->getOptions()) {
        VYN_LOG_WARNING(kLogger) << "Request not set.";
        return HttpClientError::REQUEST_NOT_SET_ERROR;
    }
    // Only a warning. The request is still queued and sent, and its result is dropped at the end
    // if no listener has been set by then.
    if (!request->getListener()) {
        VYN_LOG_WARNING(kLogger) << "Listener is not set for request: " << pii(CurlHttpUtils::loggableUrl(request));
    }
    auto edgePolicy = getPolicy(common::Policy::PolicyNature::EDGE_USAGE);
    if (edgePolicy == common::Policy::UNKNOWN_POLICY) {
        VYN_LOG_WARNING(kLogger) << "Edge policy not available";
        return HttpClientError::POLICY_NOT_AVAILABLE_ERROR;
    }
    // The task holds the client's data but not the client, so it cannot ask for the policy or for
    // whether its failure may be ignored. Both are stored here, before the task can start on a
    // pool thread.
    clientData_->setEdgePolicy(edgePolicy);
    clientData_->setEdgeUsagePolicyCanBeIgnored(policyFailureCanBeIgnored(edgePolicy));

    // The last holder may be a pool thread, and a block from the per-thread spares that execute
    // uses would then stay over there. The plain allocation avoids that.
    auto requestData = std::make_shared<HttpRequestData>(request, certVerifier_);
    requestData->requestWrapper.fileOperation = fileOperation;
    if (fileOperation != HTTPFileOperation::NONE) {
        requestData->requestWrapper.filePath = filePath;
    }
    // Written before the task is queued, so the caller's variable is filled by the time a listener
    // can be called with this id.
    requestId = requestData->requestId;
    setPoliesToRequestData(requestData);
    setUserAgentToRequestData(requestData);

    VYN_LOG_DEBUG(kLogger) << "Creating task...";
    auto task = std::make_shared<AsyncTask>(clientData_, requestData);
    VYN_LOG_DEBUG(kLogger) << "Executing task...";
    // The pool takes over this reference to the task. If the task is destroyed without having run,
    // its destructor reports the request as lost.
    threadPool_->enqueue(std::move(task), false, false);
    return HttpClientError::SUCCESS;
}

// Ends in SUCCESS because the request has been answered, only not by the server: an expired edge
// token gives the code 401 and an expired proxy token 407. The three results that
// decideOnEdgeRefusal sends here all have a code, so the 0 of authenticationFailureCode is not met
// on that road.
HttpClientResult::Result BasicHttpClientImpl::onAuthentiactionFailed(
    const std::shared_ptr<HttpRequestData>& requestData, Response& response) {
    if (const long code = authenticationFailureCode(requestData->transformResult); code != 0) {
        response.code = code;
    }
    return HttpClientResult::SUCCESS;
}

void BasicHttpClientImpl::setPoliesToRequestData(const std::shared_ptr<HttpRequestData>& requestData) {
    if (log::isEnabled(VYN_LOG_LEVEL_DEBUG)) {
        // Each look-up is logged where it is made, between the lines of the verdicts.
        setPoliciesToRequestData(
            *requestData, *this, [this](const auto& policy) { return policyFailureCanBeIgnored(policy); },
            kNoCommonCriteria);
        return;
    }
    // Without debug lines the three look-ups are one read: nothing else tells them apart.
    using Nature = common::Policy::PolicyNature;
    // The indexes in the call below follow the order of this list.
    const auto policies =
        getPolicies<3>({Nature::IP_FAMILY_PREFERENCE, Nature::COMMON_CRITERIA_USAGE, Nature::FAILURE_MANAGEMENT});
    setPoliesToRequestData(requestData, policies[0], policies[1], policies[2]);
}

// Works on policies that the caller has already read. Whether a failure can be ignored is judged
// by the failure policy passed in, so all the verdicts for a request rest on the same read.
void BasicHttpClientImpl::setPoliesToRequestData(const std::shared_ptr<HttpRequestData>& requestData,
                                                 const std::shared_ptr<common::Policy>& ipFamily,
                                                 const std::shared_ptr<common::Policy>& commonCriteria,
                                                 const std::shared_ptr<common::Policy>& failureManagement) {
    setPoliciesToRequestData(
        *requestData, ipFamily, commonCriteria,
        [this, &failureManagement](const auto& policy) {
            return policyFailureCanBeIgnored(*policy, failureManagement);
        },
        kNoCommonCriteria);
}

// The `http::` is needed: inside the class the member's name hides the free function of the same
// name.
void BasicHttpClientImpl::setUserAgentToRequestData(const std::shared_ptr<HttpRequestData>& requestData) {
    http::setUserAgentToRequestData(*requestData);
}

// ---------------------------------------------------------------------------------------------------------------
// Asynchronous task

BasicHttpClientImpl::AsyncTask::AsyncTask(std::shared_ptr<HttpClientData> clientData,
                                          std::shared_ptr<HttpRequestData> requestData)
    : clientData_(std::move(clientData)), requestData_(std::move(requestData)) {}

// Covers a task that is dropped before it ran, so that its listener still hears an end. Once
// execute has started, the telling is left to run and endAfterThrow.
BasicHttpClientImpl::AsyncTask::~AsyncTask() {
    if (executed_) {
        return;
    }
    VYN_LOG_WARNING(kLogger) << "The Async task is going to be destroyed before its execution";
    try {
        if (auto listener = requestData_->requestWrapper.request->getListener()) {
            listener->onFailure(requestData_->requestId, HttpClientResult::REQUEST_LOST);
        } else {
            VYN_LOG_DEBUG(kLogger) << "Unable to report the task as lost, no listeners registered for this request";
        }
    } catch (const std::exception& error) {
        VYN_LOG_ERROR(kLogger) << "The listener failed on a lost request: " << error.what();
    } catch (...) {
        // A destructor must not let the host's exception end the thread that drops the task.
        VYN_LOG_ERROR(kLogger) << "The listener failed on a lost request";
    }
}

void BasicHttpClientImpl::AsyncTask::execute() {
    // Set before anything that can throw. Otherwise a run cut short by an exception could be
    // reported as lost by the destructor, on top of the failure already told.
    executed_ = true;
    const UrlPartsScope urlParts;
    // A pool thread must survive whatever the host's listener or the edge state throws.
    try {
        run();
    } catch (const std::exception& error) {
        endAfterThrow(error.what());
    } catch (...) {
        endAfterThrow("an exception of no standard type");
    }
}

// Tells the listener at most once on each path and returns normally after any expected failure.
// What it lets escape is dealt with in execute.
void BasicHttpClientImpl::AsyncTask::run() {
    auto request = requestData_->requestWrapper.request;
    // Catches a request cancelled while it was queued, before the edge is contacted or a
    // connection is lent.
    if (request->isCancelled()) {
        VYN_LOG_INFO(kLogger) << "request has been canceled, return.";
        if (auto listener = request->getListener()) {
            tellFailure(*listener, HttpClientResult::REQUEST_CANCELLED);
        } else {
            VYN_LOG_WARNING(kLogger) << kNoListener;
        }
        return;
    }

    // Before the edge state is initialised its accessor throws; the request then fails as an unenforced policy.
    auto enforced = common::Policy::PolicyEnforcingResult::ENFORCING_FAILURE;
    // Kept apart from an ordinary refusal, which actOnEdgeRefusal could decide to send anyway. The
    // try covers the enforcing too, so a std::logic_error from there ends the request in the same
    // way.
    bool edgeStateMissing = false;
    try {
        enforced = enforceEdgePolicy(clientData_->getEdgePolicy(), requestData_, clientData_->edgeTransformer);
    } catch (const std::logic_error& error) {
        VYN_LOG_WARNING(kLogger) << "Edge policy not enforced: " << error.what();
        edgeStateMissing = true;
    }
    if (edgeStateMissing) {
        if (auto listener = request->getListener()) {
            tellFailure(*listener, HttpClientResult::POLICY_NOT_ENFORCED_ERROR);
        } else {
            VYN_LOG_WARNING(kLogger) << kNoListener;
        }
        return;
    }
    // The refusal is looked at only when the enforcing failed. A false answer means that the
    // request is over and that its listener, if it has one, has been told.
    if (enforced != common::Policy::PolicyEnforcingResult::SUCCESS && !actOnEdgeRefusal()) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Edge policy enforced successfully with transformed Url:"
                           << pii(CurlHttpUtils::loggableUrl(request)) << " for request "
                           << requestData_->formattedRequestID();

    HttpClientResult::Result result = HttpClientResult::SUCCESS;
    try {
        result = executeImpl(clientData_, requestData_);
    } catch (const std::logic_error& error) {
        // Becomes an ordinary failure for the listener. Exceptions of other kinds pass on to
        // execute and are reported as UNKNOWN_ERROR.
        VYN_LOG_WARNING(kLogger) << "The request could not be configured: " << error.what();
        // The throw skipped the places in performRequest and executeImpl that give the connection
        // back.
        requestData_->returnEasyCURLConnection();
        result = HttpClientResult::HTTP_CONFIGURATION_ERROR;
    }

    // Fetched after the transfer and not before, so the listener that counts is the one set when
    // the request ends.
    auto listener = request->getListener();
    if (!listener) {
        // Nobody will read the body, so it is wiped at once rather than left in memory until the
        // request data is freed.
        vyn::wipeString(requestData_->response.body);
        VYN_LOG_WARNING(kLogger) << "No listener is available to notify the client of the result. Result was "
                                 << result;
        return;
    }
    if (result == HttpClientResult::SUCCESS) {
        VYN_LOG_DEBUG(kLogger) << "Notifying listener of a completed transfer for request "
                               << requestData_->formattedRequestID()
                               << ", response code: " << requestData_->response.code;
        tellResponse(*listener);
        // The wipe follows right after onResponse returns, so a listener has to take what it needs
        // of the body during the call.
        vyn::wipeString(requestData_->response.body);
    } else {
        VYN_LOG_DEBUG(kLogger) << "Notifying listener of a failure for request " << requestData_->formattedRequestID();
        tellFailure(*listener, result);
    }
}

// Called after enforceEdgePolicy has failed, as it reads the `transformResult` left by that
// attempt. True lets the request go out all the same; false means that it ends here.
bool BasicHttpClientImpl::AsyncTask::actOnEdgeRefusal() {
    const auto transformResult = requestData_->transformResult;
    const bool canBeIgnored = clientData_->getEdgeUsagePolicyCanBeIgnored();
    const EdgeRefusal refusal = decideOnEdgeRefusal(transformResult, canBeIgnored);
    auto listener = requestData_->requestWrapper.request->getListener();
    if (!listener) {
        if (canBeIgnored) {
            VYN_LOG_WARNING(kLogger) << "Http request client listener is empty";
        }
        // Nobody could hear of the refusal, and a request that it ends must not go out in its place.
        if (refusal != EdgeRefusal::SEND_ANYWAY) {
            VYN_LOG_WARNING(kLogger) << kNoListener;
            return false;
        }
        return true;
    }
    switch (refusal) {
        case EdgeRefusal::ANSWER_DISABLED_BY_LUMO:
            // Written to the request's own response, as there is no Response of a waiting caller
            // to fill here.
            writeLumoAnswer(requestData_->response);
            tellResponse(*listener);
            return false;
        case EdgeRefusal::ANSWER_AUTHENTICATION_FAILURE:
            onAuthenticationFailed();
            return false;
        case EdgeRefusal::FAIL:
            tellFailure(*listener, edgeFailureResult(transformResult));
            return false;
        case EdgeRefusal::SEND_ANYWAY:
            break;
    }
    return true;
}

// The asynchronous counterpart of onAuthentiactionFailed: the listener hears onResponse with a 401
// or 407, not onFailure. The response is wiped of its body afterwards, as after a real transfer.
void BasicHttpClientImpl::AsyncTask::onAuthenticationFailed() {
    if (const long code = authenticationFailureCode(requestData_->transformResult); code != 0) {
        requestData_->response.code = code;
    }
    if (auto listener = requestData_->requestWrapper.request->getListener()) {
        tellResponse(*listener);
    }
    vyn::wipeString(requestData_->response.body);
}

void BasicHttpClientImpl::AsyncTask::tellResponse(HttpClientListener& listener) {
    // Set before the call, not after it. If the listener throws, endAfterThrow sees that it has
    // already been called and does not tell it a second outcome.
    told_ = true;
    listener.onResponse(requestData_->requestId, requestData_->response);
}

void BasicHttpClientImpl::AsyncTask::tellFailure(HttpClientListener& listener, HttpClientResult::Result result) {
    // Marked ahead of the call for the same reason as in tellResponse: a throw from onFailure must
    // not lead to a second one.
    told_ = true;
    listener.onFailure(requestData_->requestId, result);
}

// Runs inside the catch clauses of execute, after run has been left at an unknown point. Its work
// is to give back what the request may still hold and to make sure that the listener has heard an
// end.
void BasicHttpClientImpl::AsyncTask::endAfterThrow(const char* what) {
    VYN_LOG_ERROR(kLogger) << "Request " << requestData_->formattedRequestID() << " failed: " << what;
    // The throw may have come while the connection was still lent. It is given back before the
    // listener is called, so another exception from there cannot prevent it.
    requestData_->returnEasyCURLConnection();
    // A request that ran hears one outcome, the throw's when it ended the run before its listener heard another.
    const auto listener = told_ ? nullptr : requestData_->requestWrapper.request->getListener();
    // Null both when an outcome has already been told and when the request has no listener;
    // neither leaves anything to do.
    if (!listener) {
        return;
    }
    try {
        // An exception from here would not be caught by the other catch clauses of execute, since
        // they guard only its try block. It has to stop in this function or it would reach the
        // pool thread.
        tellFailure(*listener, HttpClientResult::UNKNOWN_ERROR);
    } catch (...) {
        VYN_LOG_ERROR(kLogger) << "The listener failed on request " << requestData_->formattedRequestID();
    }
}

}  // namespace vyn::http
