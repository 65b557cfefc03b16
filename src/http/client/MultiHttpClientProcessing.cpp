// The enqueue pool's checks, the transfer thread's loop, and cancelling.

#include <stdexcept>

#include "common/policy/PolicyCast.h"
#include "framework/util/BlockShelf.h"
#include "http/client/MultiHttpClientImpl.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/tls/RequestTls.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/Request.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

using log::pii;
using TransformResult = EdgeTransformer::TransformRequestResult;

/// The longest the transfer thread sleeps while transfers run, and while it is idle.
constexpr int kTransferWaitMs = 300;
constexpr int kIdleWaitMs = 30000;

/// How many listener calls the calling thread is inside of, over all clients: a thread inside one must never wait
/// for another, which might be waiting for it.
thread_local int tDeliveryDepth = 0;

struct DeliveryScope {
    DeliveryScope() { ++tDeliveryDepth; }
    ~DeliveryScope() { --tDeliveryDepth; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

const char* performCodeLine(CURLMcode code) {
    switch (static_cast<int>(code)) {
        case -1:
            return "curl_multi_perform() returned CURLM_CALL_MULTI_PERFORM";
        case 0:
            return nullptr;
        case 1:
            return "curl_multi_perform() returned CURLM_BAD_HANDLE";
        case 2:
            return "curl_multi_perform() returned CURLM_BAD_EASY_HANDLE";
        case 3:
            return "curl_multi_perform() returned CURLM_OUT_OF_MEMORY";
        case 4:
            return "curl_multi_perform() returned CURLM_INTERNAL_ERROR";
        case 5:
            return "curl_multi_perform() returned CURLM_BAD_SOCKET";
        case 6:
            return "curl_multi_perform() returned CURLM_UNKNOWN_OPTION";
        case 13:
            return "curl_multi_perform() returned CURLM_LAST";
        default:
            return "curl_multi_perform() returned an unknown value.";
    }
}

/// Whether libcurl takes credentials of the transfer into the handle, where a copy stays until the handle's next
/// transfer: the request's own, a proxy's, or those in the URL.
bool carriesSecrets(const HttpRequestData& requestData) {
    const auto options = requestData.requestWrapper.request->getOptions();
    return options->credentials || requestData.response.throughProxy || options->url.find('@') != std::string::npos;
}

}  // namespace

MultiHttpClientImpl::RequestProcessing::RequestProcessing(std::shared_ptr<MultiCurlConnection> connection,
                                                          std::shared_ptr<dns::DnsHostResolver> resolver,
                                                          unsigned int maxThreadCount)
    : connection_(std::move(connection)),
      logPrefix_(multiLogPrefix(connection_)),
      unresolvedHostCache_(std::move(resolver)),
      enqueuePool_(1, maxThreadCount == 0 ? 1 : maxThreadCount, getUniqueThreadName(connection_, "MHttp-Q"), 60) {}

MultiHttpClientImpl::RequestProcessing::~RequestProcessing() = default;

// ---------------------------------------------------------------------------------------------------------------
// Submission and the enqueue pool

void MultiHttpClientImpl::RequestProcessing::track(const std::shared_ptr<MultiHttpClientData>& clientData) {
    vyn::ScopedLock lock(mutex_);
    if (spareTracked_.empty()) {
        tracked_.insert(clientData);
        return;
    }
    auto entry = std::move(spareTracked_.back());
    spareTracked_.pop_back();
    entry.value() = clientData;
    tracked_.insert(std::move(entry));
}

bool MultiHttpClientImpl::RequestProcessing::forget(const std::shared_ptr<MultiHttpClientData>& clientData) {
    auto entry = tracked_.extract(clientData);
    if (entry.empty()) {
        return false;
    }
    // The caller holds the request still: letting go of the entry's share under the lock ends nothing.
    entry.value().reset();
    spareTracked_.push_back(std::move(entry));
    return true;
}

int MultiHttpClientImpl::RequestProcessing::queueClientData(std::shared_ptr<MultiHttpClientData> clientData) {
    enqueuePool_.enqueue(std::allocate_shared<EnqueueClientDataTask>(ShelfAllocator<EnqueueClientDataTask>(),
                                                                     std::move(clientData), shared_from_this()),
                         false, false);
    return 0;
}

void MultiHttpClientImpl::RequestProcessing::enqueueClientData(const std::shared_ptr<MultiHttpClientData>& clientData) {
    auto requestData = clientData->getHttpRequestData();
    auto request = requestData->requestWrapper.request;
    if (request->isCancelled() || !running_) {
        drop(clientData);
        return;
    }
    // The handle stays lent to the request for as long as this task holds it.
    const auto connection = requestData->getCurlConnection();
    // The edge's rewriting sets options of the handle here, which its journal must see as part of the configuration.
    if (connection) {
        platform::CurlOptionJournal::resume(
            std::shared_ptr<platform::CurlOptionJournal>(connection, &connection->journal));
    }
    bool enforced = false;
    try {
        enforced = enforceEdgeUsagePolicy(clientData, connection.get());
    } catch (const std::logic_error& error) {
        // Before the edge state is initialised its accessor throws: the policy could not be enforced.
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Edge policy not enforced: " << error.what();
        refuse(clientData, HttpClientResult::POLICY_NOT_ENFORCED_ERROR);
        return;
    }
    if (!enforced) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Edge policy not enforceable.";
        refuse(clientData, requestData->transformResult == TransformResult::EDGE_DISABLED_BY_LUMO_POLICY
                               ? HttpClientResult::EDGE_DISABLED_BY_LUMO_POLICY
                               : HttpClientResult::POLICY_NOT_ENFORCED_ERROR);
        return;
    }
    if (!useProxy(request) && !hostCanBeResolved(*requestData, connection.get())) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Unable to resolve the host";
        refuse(clientData, HttpClientResult::UNRESOLVED_HOST_ERROR);
        return;
    }
    handOver(clientData);
}

bool MultiHttpClientImpl::RequestProcessing::hostCanBeResolved(HttpRequestData& requestData,
                                                               EasyCURLConnection* connection) {
    const auto options = requestData.requestWrapper.request->getOptions();
    const std::string& url = options->url;
    // The checks of the handle's TLS connections parsed the same URL on the caller's thread; the handle's requests
    // mostly go to that URL, whose host is told from an IP literal once for them all.
    if (connection != nullptr && !connection->placeUrl.empty() && connection->placeUrl == url) {
        const std::string& host = connection->placeHost;
        if (connection->lookUpUrl != url || connection->lookUpHost != host) {
            vyn::wipeString(connection->lookUpUrl);
            connection->lookUpUrl = url;
            connection->lookUpHost = host;
            connection->needsNoLookUp = UnresolvedHostCache::needsNoLookUp(url, host);
        }
        return connection->needsNoLookUp || unresolvedHostCache_.hostNeedingLookUpCanBeResolved(url, host);
    }
    return unresolvedHostCache_.hostCanBeResolved(url);
}

bool MultiHttpClientImpl::RequestProcessing::enforceEdgeUsagePolicy(
    const std::shared_ptr<MultiHttpClientData>& clientData, EasyCURLConnection* connection) {
    auto requestData = clientData->getHttpRequestData();
    auto request = requestData->requestWrapper.request;
    VYN_LOG_DEBUG(kLogger) << logPrefix_
                           << "About to enforce Edge policy with Url: " << pii(CurlHttpUtils::loggableUrl(request));
    const auto held = clientData->getEdgePolicy();
    const auto* policy = common::policyAs<EdgePolicy>(held.get());
    const auto enforcing = policy != nullptr ? policy->enforce(requestData, clientData->edgeTransformer)
                                             : common::Policy::PolicyEnforcingResult::ENFORCING_FAILURE;
    if (enforcing != common::Policy::PolicyEnforcingResult::SUCCESS) {
        const auto transformResult = requestData->transformResult;
        if (transformResult == TransformResult::EDGE_DISABLED_BY_LUMO_POLICY) {
            VYN_LOG_INFO(kLogger) << logPrefix_ << "HTTP connection is disabled by LUMO Policy(No Service).";
            return false;
        }
        if (!clientData->getEdgeUsagePolicyCanBeIgnored()) {
            logEnforcingResult(transformResult);
            return false;
        }
        if (transformResult == TransformResult::EDGE_TOKEN_EXPIRED ||
            transformResult == TransformResult::EDGE_PROXY_TOKEN_EXPIRED ||
            transformResult == TransformResult::EDGE_AUTHENTICATION_FAILED) {
            return onAuthenticationFailed(clientData);
        }
    }
    VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Edge policy enforced successfully with transformed Url: "
                           << pii(CurlHttpUtils::loggableUrl(request));
    // The rewriting may have changed the URL, headers, token and cookies the handle was configured with.
    if (!CurlHttpUtils::setHeadersFromHttpRequestData(requestData) || !CurlHttpUtils::addOauthToken(requestData) ||
        !CurlHttpUtils::setCookies(requestData) || !CurlHttpUtils::setUrl(requestData)) {
        return false;
    }
    if (connection != nullptr) {
        avoidConnectionsVerifiedOtherwise(connection->get(), *requestData);
    }
    return true;
}

void MultiHttpClientImpl::RequestProcessing::logEnforcingResult(TransformResult::Result result) {
    if (result == TransformResult::EDGE_AUTHENTICATION_FAILED) {
        VYN_LOG_INFO(kLogger) << logPrefix_ << "Edge policy not enforced because Edge authentication failed";
    } else {
        VYN_LOG_INFO(kLogger) << logPrefix_ << "Edge policy not enforced";
    }
}

bool MultiHttpClientImpl::RequestProcessing::onAuthenticationFailed(
    const std::shared_ptr<MultiHttpClientData>& clientData) {
    // This client makes up no answers: the lines say what the other client would have answered, and the request
    // then fails as a policy not enforced.
    switch (clientData->getHttpRequestData()->transformResult) {
        case TransformResult::EDGE_TOKEN_EXPIRED:
            VYN_LOG_INFO(kLogger) << logPrefix_ << "Edge policy not enforced. token is expired, set response code 401";
            break;
        case TransformResult::EDGE_PROXY_TOKEN_EXPIRED:
            VYN_LOG_INFO(kLogger) << logPrefix_ << "Edge policy not enforced. token is expired, set response code 407";
            break;
        case TransformResult::EDGE_AUTHENTICATION_FAILED:
            VYN_LOG_INFO(kLogger)
                << logPrefix_
                << "Edge policy not enforced. username or password is invalid or expired, set response code 401";
            break;
        default:
            break;
    }
    return false;
}

bool MultiHttpClientImpl::RequestProcessing::useProxy(const std::shared_ptr<Request>& request) {
    auto proxy = request->getProxy();
    if (proxy && !proxy->getURL().empty()) {
        VYN_LOG_DEBUG(kLogger) << "A proxy will be used for this request";
        return true;
    }
    return false;
}

void MultiHttpClientImpl::RequestProcessing::handOver(const std::shared_ptr<MultiHttpClientData>& clientData) {
    bool accepted = false;
    bool first = false;
    {
        vyn::ScopedLock lock(mutex_);
        if (running_) {
            first = handedOver_.empty();
            handedOver_.push_back(clientData);
            accepted = true;
        }
    }
    if (!accepted) {
        // The loop has ended: nothing will take the transfer any more.
        drop(clientData);
        return;
    }
    // Only the transfer that finds the queue empty wakes the loop: the wake-up of the first is still to come, or
    // still ends the next poll, for those queued behind it before the loop takes them all at once. Each wake-up
    // costs a pass over every transfer in the multi handle.
    if (first) {
        wakeUp();
    }
}

void MultiHttpClientImpl::RequestProcessing::drop(const std::shared_ptr<MultiHttpClientData>& clientData) {
    VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Dropping request "
                           << clientData->getHttpRequestData()->formattedRequestID();
    clientData->getHttpRequestData()->returnEasyCURLConnection();
    untrack(clientData);
}

void MultiHttpClientImpl::RequestProcessing::refuse(const std::shared_ptr<MultiHttpClientData>& clientData,
                                                    HttpClientResult::Result result) {
    auto requestData = clientData->getHttpRequestData();
    requestData->returnEasyCURLConnection();
    const auto id = requestData->requestId;
    deliver(clientData, [id, result](HttpClientListener& listener) { listener.onFailure(id, result); });
}

// ---------------------------------------------------------------------------------------------------------------
// Listener calls and cancelling

bool MultiHttpClientImpl::RequestProcessing::deliver(const std::shared_ptr<MultiHttpClientData>& clientData,
                                                     const Delivery& delivery) {
    auto requestData = clientData->getHttpRequestData();
    auto request = requestData->requestWrapper.request;
    auto listener = request->getListener();
    {
        vyn::ScopedLock lock(mutex_);
        if (!forget(clientData) || request->isCancelled() || !listener) {
            return false;
        }
        ++deliveriesInProgress_;
    }
    {
        DeliveryScope scope;
        try {
            delivery(*listener);
        } catch (const std::exception& error) {
            VYN_LOG_ERROR(kLogger) << logPrefix_ << "The listener of request " << requestData->formattedRequestID()
                                   << " failed: " << error.what();
        } catch (...) {
            VYN_LOG_ERROR(kLogger) << logPrefix_ << "The listener of request " << requestData->formattedRequestID()
                                   << " failed.";
        }
    }
    vyn::ScopedLock lock(mutex_);
    --deliveriesInProgress_;
    if (deliveryWaiters_ > 0) {
        deliveryEnded_.broadcast();
    }
    return true;
}

void MultiHttpClientImpl::RequestProcessing::untrack(const std::shared_ptr<MultiHttpClientData>& clientData) {
    vyn::ScopedLock lock(mutex_);
    forget(clientData);
}

void MultiHttpClientImpl::RequestProcessing::clearTransfers() {
    VYN_LOG_DEBUG(kLogger) << logPrefix_ << "waiting on _mutex";
    std::unordered_set<std::shared_ptr<MultiHttpClientData>> cleared;
    {
        vyn::ScopedLock lock(mutex_);
        VYN_LOG_DEBUG(kLogger) << logPrefix_ << " number of active transfers: " << tracked_.size();
        for (const auto& clientData : tracked_) {
            clientData->getHttpRequestData()->requestWrapper.request->cancel();
        }
        cleared.swap(tracked_);
        if (tDeliveryDepth == 0) {
            ++deliveryWaiters_;
            while (deliveriesInProgress_ > 0) {
                deliveryEnded_.wait(&mutex_);
            }
            --deliveryWaiters_;
        }
    }
    wakeUp();
    // `cleared` may hold the last references of transfers that were dropped meanwhile; they go without the lock.
}

void MultiHttpClientImpl::RequestProcessing::clearUnresolvedHostCache() {
    VYN_LOG_DEBUG(kLogger) << "Clear unresolved host cache.";
    unresolvedHostCache_.clear();
}

void MultiHttpClientImpl::RequestProcessing::setPipelining(long value) {
    {
        vyn::ScopedLock lock(mutex_);
        pipeliningChanges_.push_back(value);
    }
    wakeUp();
}

void MultiHttpClientImpl::RequestProcessing::stop() {
    {
        vyn::ScopedLock lock(mutex_);
        running_ = false;
    }
    wakeUp();
}

bool MultiHttpClientImpl::RequestProcessing::isProcessingThread() const {
    return processingThreadId_.load() == std::this_thread::get_id();
}

// Without the multi handle's lock: curl_multi_wakeup is the one call of the multi interface that libcurl allows from
// any thread while another runs, and the transfer thread holds the lock through its poll, which this call must end.
void MultiHttpClientImpl::RequestProcessing::wakeUp() VYN_NO_THREAD_SAFETY_ANALYSIS {
    if (connection_ && connection_->handle) {
        curl_multi_wakeup(connection_->handle.get());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The transfer thread

void MultiHttpClientImpl::RequestProcessing::run() {
    // The client may be released from inside a listener call on this thread; the loop keeps what it runs on.
    const auto self = shared_from_this();
    processingThreadId_ = std::this_thread::get_id();
    VYN_LOG_INFO(kLogger) << logPrefix_ << "Running MultiHttpClient processing thread loop.";
    while (running_) {
        try {
            performTransferRequests();
        } catch (const std::exception& error) {
            VYN_LOG_ERROR(kLogger) << logPrefix_ << "The processing pass failed: " << error.what();
        }
    }
    dropEverything();
    VYN_LOG_INFO(kLogger) << logPrefix_ << "Exiting MultiHttpClient processing thread.";
}

void MultiHttpClientImpl::RequestProcessing::performTransferRequests() {
    adoptQueuedTransfers();
    dropCancelledTransfers();
    performMultiRequests();
    checkTransfersAndNotifyListeners();
    waitForActivity();
}

void MultiHttpClientImpl::RequestProcessing::adoptQueuedTransfers() {
    std::vector<std::shared_ptr<MultiHttpClientData>> adopted;
    std::vector<long> pipelining;
    {
        vyn::ScopedLock lock(mutex_);
        adopted.swap(handedOver_);
        pipelining.swap(pipeliningChanges_);
    }
    vyn::ScopedLock multiLock(connection_->mutex);
    CURLM* multi = connection_->handle.get();
    for (const long value : pipelining) {
        if (const CURLMcode code = curl_multi_setopt(multi, CURLMOPT_PIPELINING, value); code != CURLM_OK) {
            VYN_LOG_WARNING(kLogger) << logPrefix_
                                     << (value != 0 ? "Could not enable HTTP pipelining support, CURL error: "
                                                    : "Could not disable HTTP pipelining support, CURL error: ")
                                     << static_cast<int>(code);
        } else {
            VYN_LOG_DEBUG(kLogger) << logPrefix_
                                   << (value != 0 ? "Successfully enabled pipelining support."
                                                  : "Successfully disabled pipelining support.");
        }
    }
    for (auto& clientData : adopted) {
        auto requestData = clientData->getHttpRequestData();
        if (requestData->requestWrapper.request->isCancelled()) {
            drop(clientData);
            continue;
        }
        auto connection = requestData->getCurlConnection();
        if (connection) {
            connection->journal.seal();
        }
        if (!connection || curl_multi_add_handle(multi, connection->get()) != CURLM_OK) {
            VYN_LOG_WARNING(kLogger) << logPrefix_ << "Unable to add the request to the CURL stack.";
            refuse(clientData, HttpClientResult::UNKNOWN_ERROR);
            continue;
        }
        if (carriesSecrets(*requestData)) {
            EasyHandlePool::keepOut(connection);
        }
        VYN_LOG_INFO(kLogger) << logPrefix_ << "adding request " << requestData->formattedRequestID()
                              << " to active transfers queue";
        CURL* const handle = connection->get();
        if (spareTransfers_.empty()) {
            activeTransfers_.emplace(handle, std::move(clientData));
            continue;
        }
        auto entry = std::move(spareTransfers_.back());
        spareTransfers_.pop_back();
        entry.key() = handle;
        entry.mapped() = std::move(clientData);
        activeTransfers_.insert(std::move(entry));
    }
    keepConnectionsForMostTransfers(multi);
}

// Left to itself, libcurl keeps four connections for each easy handle in the multi handle at the moment a transfer
// ends, and closes the oldest beyond that. This client adds a handle for each request and removes it when the
// request ends, so each lull between bursts would close the connections that the next burst reopens, each with a
// full TLS handshake. The cache keeps instead four connections for the most transfers ever run at once; an idle
// connection still ends at libcurl's age limit.
void MultiHttpClientImpl::RequestProcessing::keepConnectionsForMostTransfers(CURLM* multi) {
    constexpr std::size_t kConnectionsPerTransfer = 4;
    if (activeTransfers_.size() <= mostTransfers_) {
        return;
    }
    mostTransfers_ = activeTransfers_.size();
    // As many handles again as run at most at once, for the requests on their way in while those run.
    handles_->keepAtMost(2 * mostTransfers_);
    const long connections = static_cast<long>(mostTransfers_ * kConnectionsPerTransfer);
    if (const CURLMcode code = curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, connections); code != CURLM_OK) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Could not keep " << connections
                                 << " connections, CURL error: " << static_cast<int>(code);
    }
}

void MultiHttpClientImpl::RequestProcessing::dropCancelledTransfers() {
    for (auto it = activeTransfers_.begin(); it != activeTransfers_.end();) {
        if (!it->second->getHttpRequestData()->requestWrapper.request->isCancelled()) {
            ++it;
            continue;
        }
        CURL* const handle = it->first;
        const auto clientData = takeActive(it++);
        removeFromMulti(handle);
        drop(clientData);
    }
}

std::shared_ptr<MultiHttpClientData> MultiHttpClientImpl::RequestProcessing::takeActive(TransferMap::iterator entry) {
    auto node = activeTransfers_.extract(entry);
    auto clientData = std::move(node.mapped());
    spareTransfers_.push_back(std::move(node));
    return clientData;
}

int MultiHttpClientImpl::RequestProcessing::performMultiRequests() {
    int running = 0;
    vyn::ScopedLock multiLock(connection_->mutex);
    const CURLMcode code = curl_multi_perform(connection_->handle.get(), &running);
    multiLock.unlock();
    if (const char* line = performCodeLine(code)) {
        if (code == CURLM_CALL_MULTI_PERFORM) {
            VYN_LOG_DEBUG(kLogger) << logPrefix_ << line;
        } else {
            VYN_LOG_WARNING(kLogger) << logPrefix_ << line;
        }
    }
    if (running != lastRunningCount_) {
        VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Current running handles: " << running;
        lastRunningCount_ = running;
    }
    return running;
}

void MultiHttpClientImpl::RequestProcessing::waitForActivity() {
    bool idle = false;
    {
        vyn::ScopedLock lock(mutex_);
        idle = running_ && activeTransfers_.empty() && handedOver_.empty() && pipeliningChanges_.empty();
    }
    if (!running_) {
        return;
    }
    if (idle) {
        VYN_LOG_DEBUG(kLogger) << logPrefix_ << "waiting for new requests";
    }
    // A hand-over, a change or a stop after the test above has woken the multi handle already, so the poll
    // returns at once: no wake-up is lost.
    vyn::ScopedLock multiLock(connection_->mutex);
    if (curl_multi_poll(connection_->handle.get(), nullptr, 0, idle ? kIdleWaitMs : kTransferWaitMs, nullptr) !=
        CURLM_OK) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "curl_multi_wait() did not return successfully.";
    }
}

void MultiHttpClientImpl::RequestProcessing::removeFromMulti(CURL* handle) {
    vyn::ScopedLock multiLock(connection_->mutex);
    if (const CURLMcode code = curl_multi_remove_handle(connection_->handle.get(), handle); code != CURLM_OK) {
        VYN_LOG_WARNING(kLogger) << logPrefix_
                                 << "Unable to remove the easy handle from the CURL multi-handle: " << code;
    }
}

void MultiHttpClientImpl::RequestProcessing::dropEverything() {
    for (auto& [handle, clientData] : activeTransfers_) {
        removeFromMulti(handle);
        drop(clientData);
    }
    activeTransfers_.clear();
    std::vector<std::shared_ptr<MultiHttpClientData>> adopted;
    {
        vyn::ScopedLock lock(mutex_);
        adopted.swap(handedOver_);
    }
    for (const auto& clientData : adopted) {
        drop(clientData);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The enqueue task

MultiHttpClientImpl::EnqueueClientDataTask::EnqueueClientDataTask(std::shared_ptr<MultiHttpClientData> clientData,
                                                                  std::shared_ptr<RequestProcessing> processing)
    : clientData_(std::move(clientData)), processing_(std::move(processing)) {}

void MultiHttpClientImpl::EnqueueClientDataTask::execute() {
    executed_ = true;
    // A pool thread must survive whatever the host's listener, proxy resolver or edge state throws.
    try {
        processing_->enqueueClientData(clientData_);
    } catch (const std::exception& error) {
        VYN_LOG_ERROR(kLogger) << processing_->logPrefix() << "Request "
                               << clientData_->getHttpRequestData()->formattedRequestID()
                               << " failed on its way to the transfer thread: " << error.what();
        processing_->refuse(clientData_, HttpClientResult::UNKNOWN_ERROR);
    }
}

MultiHttpClientImpl::EnqueueClientDataTask::~EnqueueClientDataTask() {
    if (!executed_ && clientData_ && processing_) {
        processing_->drop(clientData_);
    }
}

}  // namespace vyn::http
