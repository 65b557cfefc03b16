#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <curl/curl.h>

#include "http/client/MultiHttpClientHandles.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpClientData.h"
#include "http/transfer/HttpRequestData.h"
#include "http/transfer/UnresolvedHostCache.h"
#include "vyn/framework/Condition.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/Task.h"
#include "vyn/framework/Thread.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/CurlAnswerEvaluator.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/MultiHttpClient.h"

namespace vyn::dns {
class DnsHostResolver;
}

namespace vyn::http {

class Request;

/// The name of one of a client's threads: `baseName`, "-" and the low 16 bits of the client's multi handle in four
/// lower-case hexadecimal digits; empty without a connection.
std::string getUniqueThreadName(const std::shared_ptr<MultiCurlConnection>& connection, const std::string& baseName);
/// "[0x" and the whole multi-handle value in lower-case hexadecimal, then "] ": the start of almost every line
/// this client logs; empty without a connection.
std::string multiLogPrefix(const std::shared_ptr<MultiCurlConnection>& connection);

/// The multiplexed client. Requests are prepared on the caller's thread, checked on the "MHttp-Q" pool and
/// transferred on the "MHttp-P" thread (see RequestProcessing).
class VYN_EXPORT MultiHttpClientImpl : public MultiHttpClient {
public:
    static std::shared_ptr<MultiHttpClientImpl> buildMultiHttpClientImpl(
        std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
        std::shared_ptr<HttpNetworkEventReporter> reporter, unsigned int maxThreadCount);
    static std::shared_ptr<MultiHttpClientImpl> buildMultiHttpClientImpl(
        std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
        std::shared_ptr<HttpNetworkEventReporter> reporter, std::shared_ptr<dns::DnsHostResolver> resolver,
        unsigned int maxThreadCount);
    ~MultiHttpClientImpl() override;

    void enableHttpPipelining() override;
    void disableHttpPipelining() override;
    HttpClientError::Error enqueueRequest(std::shared_ptr<Request> request, unsigned int& requestId) override;
    HttpClientError::Error enqueueDownloadRequest(std::shared_ptr<Request> request, unsigned int& requestId,
                                                  const std::string& filePath) override;
    void cancelAllRequests() override;
    void clearUnresolvedHostCache() override;

    /// Requests prepared from now on use `evaluator`; those already prepared keep theirs. An empty pointer puts the
    /// default evaluator back.
    void setCurlAnswerEvaluator(std::shared_ptr<CurlAnswerEvaluator> evaluator);

    class RequestProcessing;
    class EnqueueClientDataTask;

private:
    MultiHttpClientImpl(const std::set<std::shared_ptr<common::Policy>>& policies,
                        std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
                        std::shared_ptr<HttpNetworkEventReporter> reporter,
                        std::shared_ptr<dns::DnsHostResolver> resolver, unsigned int maxThreadCount);

    /// The admission and first half of preparation shared by both enqueue operations.
    HttpClientError::Error admitRequest(const std::shared_ptr<Request>& request, unsigned int& requestId,
                                        HTTPFileOperation::Method fileOperation, const std::string& filePath,
                                        const char* unavailableWarning);
    /// The second half: configures the lent handle, applies the policies and hands the request to the pool.
    HttpClientError::Error enqueueRequest(std::shared_ptr<MultiHttpClientData> clientData);
    void setPoliesToRequestData(const std::shared_ptr<HttpRequestData>& requestData);
    void setUserAgentToRequestData(const std::shared_ptr<HttpRequestData>& requestData);
    std::shared_ptr<CurlAnswerEvaluator> getCurlAnswerEvaluator() const;

    const std::shared_ptr<CertVerifier> certVerifier_;
    const std::shared_ptr<EdgeTransformer> edgeTransformer_;
    const std::shared_ptr<MultiCurlConnection> multiConnection_;
    std::atomic<bool> available_;
    const std::shared_ptr<HttpNetworkEventReporter> reporter_;
    mutable vyn::Mutex evaluatorMutex_;
    std::shared_ptr<CurlAnswerEvaluator> answerEvaluator_ VYN_GUARDED_BY(evaluatorMutex_);
    std::shared_ptr<RequestProcessing> processing_;
    std::unique_ptr<vyn::Thread> processingThread_;
    bool threadStarted_ = false;
    const std::string logPrefix_;
};

/// The transfer machinery of one client: the requests in flight, the unresolved-host cache, the enqueue pool
/// "MHttp-Q", and the loop of the transfer thread "MHttp-P".
///
/// Only "MHttp-P" calls into the multi handle, each call under the handle's lock; every other thread hands it work
/// through the hand-over queue and wakes it with curl_multi_wakeup, which goes without that lock. A request is tracked
/// from its submission until its one outcome, so that cancelling reaches it wherever it is: in the pool's queue, in the
/// hand-over queue, or in the multi handle, from which "MHttp-P" removes it and releases its data without a listener
/// call.
class MultiHttpClientImpl::RequestProcessing : public vyn::Runnable,
                                               public std::enable_shared_from_this<RequestProcessing> {
public:
    RequestProcessing(std::shared_ptr<MultiCurlConnection> connection, std::shared_ptr<dns::DnsHostResolver> resolver,
                      unsigned int maxThreadCount);
    ~RequestProcessing() override;

    /// The body of "MHttp-P". Returns once stop() was called and no transfer is left in the multi handle.
    void run() override;

    /// Starts tracking a request that the client accepted, so that cancelling finds it from now on.
    void track(const std::shared_ptr<MultiHttpClientData>& clientData);
    /// Posts the transfer's checks on the enqueue pool; always 0. Any thread.
    int queueClientData(std::shared_ptr<MultiHttpClientData> clientData);
    /// The checks of one transfer on an "MHttp-Q" worker, which end in the hand-over to "MHttp-P" or a refusal.
    void enqueueClientData(const std::shared_ptr<MultiHttpClientData>& clientData);
    /// Ends a transfer that is in no multi handle without a listener call: its handle goes back.
    void drop(const std::shared_ptr<MultiHttpClientData>& clientData);
    /// Refuses a transfer that is in no multi handle: its handle goes back, then the listener hears `result`.
    void refuse(const std::shared_ptr<MultiHttpClientData>& clientData, HttpClientResult::Result result);

    /// Cancels every tracked request and wakes "MHttp-P" to remove them. Waits for listener calls in progress on
    /// other threads, unless called from inside one.
    void clearTransfers();
    void clearUnresolvedHostCache();
    /// Queues a change of CURLMOPT_PIPELINING for "MHttp-P".
    void setPipelining(long value);
    /// Ends the loop after its current pass.
    void stop();
    /// Whether the calling thread is "MHttp-P".
    bool isProcessingThread() const;

    const std::string& logPrefix() const { return logPrefix_; }
    UnresolvedHostCache& unresolvedHostCache() { return unresolvedHostCache_; }
    /// The easy handles that this client's requests borrow.
    EasyHandlePool& handles() { return *handles_; }

private:
    using Delivery = std::function<void(HttpClientListener&)>;
    using TrackedSet = std::unordered_set<std::shared_ptr<MultiHttpClientData>>;
    using TransferMap = std::map<CURL*, std::shared_ptr<MultiHttpClientData>>;

    // "MHttp-Q"
    /// `connection` is the handle lent to the request, or null.
    bool enforceEdgeUsagePolicy(const std::shared_ptr<MultiHttpClientData>& clientData, EasyCURLConnection* connection);
    void logEnforcingResult(EdgeTransformer::TransformRequestResult::Result result);
    bool onAuthenticationFailed(const std::shared_ptr<MultiHttpClientData>& clientData);
    bool useProxy(const std::shared_ptr<Request>& request);
    bool hostCanBeResolved(HttpRequestData& requestData, EasyCURLConnection* connection);
    void handOver(const std::shared_ptr<MultiHttpClientData>& clientData);

    // "MHttp-P"
    void performTransferRequests();
    void adoptQueuedTransfers();
    void dropCancelledTransfers();
    int performMultiRequests();
    void checkTransfersAndNotifyListeners();
    void completeTransfer(const std::shared_ptr<MultiHttpClientData>& clientData, CURLcode code);
    bool failOver(const std::shared_ptr<MultiHttpClientData>& clientData, HttpClientResult::Result result);
    void collectAnswer(const std::shared_ptr<MultiHttpClientData>& clientData);
    void removeTransformedCookies(const std::shared_ptr<MultiHttpClientData>& clientData);
    void waitForActivity();
    void removeFromMulti(CURL* handle);
    /// Takes the transfer of `entry` out of the active transfers.
    std::shared_ptr<MultiHttpClientData> takeActive(TransferMap::iterator entry);
    void keepConnectionsForMostTransfers(CURLM* multi) VYN_REQUIRES(connection_->mutex);
    void dropEverything();

    // Any thread
    /// Ends the request's tracking and makes the one listener call, unless the request was cancelled, cleared or
    /// has no listener. Answers whether the call was made.
    bool deliver(const std::shared_ptr<MultiHttpClientData>& clientData, const Delivery& delivery);
    void untrack(const std::shared_ptr<MultiHttpClientData>& clientData);
    /// Ends the tracking of a request whose caller holds it still; false when it was not tracked.
    bool forget(const std::shared_ptr<MultiHttpClientData>& clientData) VYN_REQUIRES(mutex_);
    void wakeUp();

    const std::shared_ptr<MultiCurlConnection> connection_;
    const std::string logPrefix_;
    std::atomic<bool> running_{true};
    std::atomic<std::thread::id> processingThreadId_{};

    vyn::Mutex mutex_;
    /// Signalled whenever a listener call ends.
    vyn::Condition deliveryEnded_;
    TrackedSet tracked_ VYN_GUARDED_BY(mutex_);
    /// Emptied entries of `tracked_`, for the next requests: each request would otherwise make one and free it.
    std::vector<TrackedSet::node_type> spareTracked_ VYN_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<MultiHttpClientData>> handedOver_ VYN_GUARDED_BY(mutex_);
    std::vector<long> pipeliningChanges_ VYN_GUARDED_BY(mutex_);
    int deliveriesInProgress_ VYN_GUARDED_BY(mutex_) = 0;
    /// Threads waiting for `deliveryEnded_`; a listener call that ends with none waiting signals nothing.
    int deliveryWaiters_ VYN_GUARDED_BY(mutex_) = 0;

    /// Every transfer in the multi handle, keyed by its easy handle; "MHttp-P" only.
    TransferMap activeTransfers_;
    /// Emptied entries of `activeTransfers_`, as `spareTracked_`; "MHttp-P" only.
    std::vector<TransferMap::node_type> spareTransfers_;
    int lastRunningCount_ = 0;  // "MHttp-P" only
    /// The most transfers that the multi handle has held at once; "MHttp-P" only.
    std::size_t mostTransfers_ = 0;
    const std::shared_ptr<EasyHandlePool> handles_ = std::make_shared<EasyHandlePool>();
    UnresolvedHostCache unresolvedHostCache_;
    /// Last: its workers use everything above.
    vyn::ThreadPool enqueuePool_;
};

/// One prepared transfer on its way through the enqueue pool. It keeps the processing object alive, and with it the
/// multi handle; dropped by the pool before it ran, it drops its transfer.
class MultiHttpClientImpl::EnqueueClientDataTask : public vyn::Task {
public:
    EnqueueClientDataTask(std::shared_ptr<MultiHttpClientData> clientData,
                          std::shared_ptr<RequestProcessing> processing);
    void execute() override;
    ~EnqueueClientDataTask() override;

private:
    std::shared_ptr<MultiHttpClientData> clientData_;
    std::shared_ptr<RequestProcessing> processing_;
    bool executed_ = false;
};

}  // namespace vyn::http
