/*
 * Admits requests to a client that runs many transfers on one libcurl multi handle, and owns that
 * client's lifetime. A request goes through two halves on the caller's thread: the first checks
 * it, borrows an easy handle and attaches the policies, the second configures the handle, enforces
 * two of the policies and passes the transfer to the processing object. From then on the
 * processing object's pool and its transfer thread do the work, while this code keeps only the
 * switch that stops admission and the answer evaluator that new requests take over. Construction
 * starts the thread last, and destruction closes admission, cancels, stops and joins in that
 * order.
 */
#include "http/client/MultiHttpClientImpl.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "framework/util/BlockShelf.h"
#include "http/client/RequestPreparation.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"
#include "vyn/common/FailureManagementPolicy.h"
#include "vyn/dns/DnsHostResolver.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/Request.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

using log::pii;

// Translates the result of a policy step on the request into the error that the enqueue call
// returns. Results without a counterpart here become UNKNOWN_ERROR, so a new result value needs
// its own case if callers are to tell it apart.
HttpClientError::Error policyStepError(HttpClientResult::Result result) {
    switch (result) {
        case HttpClientResult::SUCCESS:
            return HttpClientError::SUCCESS;
        case HttpClientResult::POLICY_NOT_AVAILABLE_ERROR:
            return HttpClientError::POLICY_NOT_AVAILABLE_ERROR;
        case HttpClientResult::POLICY_NOT_ENFORCED_ERROR:
            return HttpClientError::POLICY_NOT_ENFORCED_ERROR;
        default:
            return HttpClientError::UNKNOWN_ERROR;
    }
}

}  // namespace

std::string multiLogPrefix(const std::shared_ptr<MultiCurlConnection>& connection) {
    if (!connection) {
        return {};
    }
    // The connection's mutex is taken here, so a caller must not already hold it. A connection
    // whose handle is null still gets a prefix, "[0x0] "; only a null connection gives an empty
    // string.
    vyn::ScopedLock lock(connection->mutex);
    std::ostringstream out;
    out << "[0x" << std::hex << reinterpret_cast<std::uintptr_t>(connection->handle.get()) << "] ";
    return out.str();
}

std::string getUniqueThreadName(const std::shared_ptr<MultiCurlConnection>& connection, const std::string& baseName) {
    std::string name;
    if (connection) {
        vyn::ScopedLock lock(connection->mutex);
        char suffix[8];
        // The mask leaves at most four digits, so the text needs six bytes with its dash and
        // terminator and fits the buffer. The padding keeps the length constant: a handle at
        // 0x55d0c00042 has the low bits 0x0042, and "MHttp-P" becomes "MHttp-P-0042".
        std::snprintf(suffix, sizeof suffix, "-%04x",
                      static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(connection->handle.get()) & 0xffffu));
        name = baseName + suffix;
    }
    // The lock ended with the block above, because multiLogPrefix() takes the same mutex.
    VYN_LOG_INFO(kLogger) << multiLogPrefix(connection) << "Thread Name : " << name;
    return name;
}

MultiHttpClient::MultiHttpClient(const std::set<std::shared_ptr<common::Policy>>& policies, bool followsDefaultPolicies)
    : PolicyDriven(policies, followsDefaultPolicies) {}

MultiHttpClient::~MultiHttpClient() = default;

std::shared_ptr<MultiHttpClientImpl> MultiHttpClientImpl::buildMultiHttpClientImpl(
    std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
    std::shared_ptr<HttpNetworkEventReporter> reporter, unsigned int maxThreadCount) {
    // The client gets a resolver made for it alone; the other overload takes one from the caller.
    return buildMultiHttpClientImpl(std::move(edgeTransformer), std::move(certVerifier), std::move(reporter),
                                    std::make_shared<dns::DnsHostResolver>(), maxThreadCount);
}

std::shared_ptr<MultiHttpClientImpl> MultiHttpClientImpl::buildMultiHttpClientImpl(
    std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
    std::shared_ptr<HttpNetworkEventReporter> reporter, std::shared_ptr<dns::DnsHostResolver> resolver,
    unsigned int maxThreadCount) {
    const std::set<std::shared_ptr<common::Policy>> policies{
        EdgePolicy::NEVER_USE_EDGE_POLICY, common::FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY,
        ip::IpFamilyPreferencePolicy::DUAL_STACK_POLICY, CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY};
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<MultiHttpClientImpl>(new MultiHttpClientImpl(policies, std::move(edgeTransformer),
                                                                        std::move(certVerifier), std::move(reporter),
                                                                        std::move(resolver), maxThreadCount));
}

// Members are initialised in the order of their declaration in the class, not of this list. The
// processing object, the thread's name and the log prefix all read multiConnection_, so it must
// stay declared ahead of them.
MultiHttpClientImpl::MultiHttpClientImpl(const std::set<std::shared_ptr<common::Policy>>& policies,
                                         std::shared_ptr<EdgeTransformer> edgeTransformer,
                                         std::shared_ptr<CertVerifier> certVerifier,
                                         std::shared_ptr<HttpNetworkEventReporter> reporter,
                                         std::shared_ptr<dns::DnsHostResolver> resolver, unsigned int maxThreadCount)
    : MultiHttpClient(policies, false),
      certVerifier_(std::move(certVerifier)),
      edgeTransformer_(std::move(edgeTransformer)),
      multiConnection_(std::make_shared<MultiCurlConnection>()),
      available_(true),
      reporter_(std::move(reporter)),
      answerEvaluator_(std::make_shared<CurlAnswerEvaluator>()),
      processing_(std::make_shared<RequestProcessing>(multiConnection_, std::move(resolver), maxThreadCount)),
      processingThread_(std::make_unique<vyn::Thread>(getUniqueThreadName(multiConnection_, "MHttp-P"))),
      logPrefix_(multiLogPrefix(multiConnection_)) {
    VYN_LOG_INFO(kLogger) << logPrefix_ << "constructing new instance of MultiHttpClientImpl";
    // Runs in the body, once every member is set, since the new thread may begin at once. Without
    // a multi handle the && skips the start. Either failure still leaves a constructed client, one
    // that answers each enqueue call with UNABLE_TO_PROCESS_REQUEST_ERROR.
    threadStarted_ = multiConnection_->handle && processingThread_->start(processing_.get()) == 0;
    if (!threadStarted_) {
        VYN_LOG_ERROR(kLogger) << logPrefix_ << "The thread could not be started to process the requests.";
        available_ = false;
        VYN_LOG_ERROR(kLogger) << logPrefix_ << "Preventing any new incoming requests to be submitted.";
    }
}

MultiHttpClientImpl::~MultiHttpClientImpl() {
    VYN_LOG_INFO(kLogger) << logPrefix_ << "Destructor called.";
    // Admission closes before the cancelling, so that a later enqueue call is turned away rather
    // than tracked after the sweep.
    available_ = false;
    // The loop ends only when it has been stopped and no transfer is left in the multi handle.
    // Without the cancelling, the join below would wait for the running transfers to finish by
    // themselves.
    cancelAllRequests();
    processing_->stop();
    // Whether the loop is still running is no question: it may end between the stop and the test. A thread that was
    // started is always joined, which returns at once once it has ended.
    if (threadStarted_) {
        if (processing_->isProcessingThread()) {
            // Released from inside a listener call on the transfer thread, which cannot wait for itself: the loop
            // ends on its own after this pass, holding the processing object until then.
            VYN_LOG_INFO(kLogger) << logPrefix_ << "Released on the processing thread; it ends after this pass.";
        } else {
            VYN_LOG_INFO(kLogger) << logPrefix_ << "Attempting to join the processing thread.";
            if (processingThread_->join() != 0) {
                VYN_LOG_WARNING(kLogger) << logPrefix_ << "Could not join the processing thread.";
            }
        }
    } else {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Thread is not running.";
    }
    processingThread_.reset();
    VYN_LOG_INFO(kLogger) << logPrefix_ << "Destructor exit.";
}

void MultiHttpClientImpl::enableHttpPipelining() {
    // Only the transfer thread calls into the multi handle, so the change is queued for it and may
    // not yet be in force when this returns.
    processing_->setPipelining(1L);
}

void MultiHttpClientImpl::disableHttpPipelining() {
    processing_->setPipelining(0L);
}

HttpClientError::Error MultiHttpClientImpl::enqueueRequest(std::shared_ptr<Request> request, unsigned int& requestId) {
    return admitRequest(request, requestId, HTTPFileOperation::NONE, std::string(),
                        "Unable to process the enqueue request as the class is not available.");
}

HttpClientError::Error MultiHttpClientImpl::enqueueDownloadRequest(std::shared_ptr<Request> request,
                                                                   unsigned int& requestId,
                                                                   const std::string& filePath) {
    return admitRequest(request, requestId, HTTPFileOperation::DOWNLOAD, filePath,
                        "Unable to process the enqueue download request as the class is not available.");
}

// The checks run from cheapest to dearest, and no handle is borrowed until they have passed. Until
// the policies are attached a refusal leaves `requestId` as the caller had it.
HttpClientError::Error MultiHttpClientImpl::admitRequest(const std::shared_ptr<Request>& request,
                                                         unsigned int& requestId,
                                                         HTTPFileOperation::Method fileOperation,
                                                         const std::string& filePath, const char* unavailableWarning) {
    if (!available_) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << unavailableWarning;
        return HttpClientError::UNABLE_TO_PROCESS_REQUEST_ERROR;
    }
    if (!request || !request->getOptions()) {
        return HttpClientError::REQUEST_NOT_SET_ERROR;
    }
    if (request->getOptions()->url.empty()) {
        return HttpClientError::URL_NOT_SET_ERROR;
    }
    VYN_LOG_INFO(kLogger) << logPrefix_ << "New request: " << pii(CurlHttpUtils::loggableUrl(request));
    auto edgePolicy = getPolicy(common::Policy::PolicyNature::EDGE_USAGE);
    if (edgePolicy == common::Policy::UNKNOWN_POLICY) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Edge policy not available";
        return HttpClientError::POLICY_NOT_AVAILABLE_ERROR;
    }

    // allocate_shared asks ShelfAllocator for one block that holds both the request data and its
    // reference counts.
    auto requestData = std::allocate_shared<HttpRequestData>(ShelfAllocator<HttpRequestData>(), request, certVerifier_);
    auto clientData = MultiHttpClientData::build(reporter_, edgeTransformer_, requestData,
                                                 processing_->handles().take(), getCurlAnswerEvaluator());
    // The edge policy and whether its failure may be ignored are settled now and travel with the
    // transfer, for the checks that follow on the pool.
    clientData->setEdgeUsagePolicyCanBeIgnored(policyFailureCanBeIgnored(edgePolicy));
    clientData->setEdgePolicy(edgePolicy);
    // The file operation has to be in place before the second half configures the easy handle from
    // this request data.
    if (fileOperation == HTTPFileOperation::DOWNLOAD) {
        requestData->requestWrapper.fileOperation = fileOperation;
        requestData->requestWrapper.filePath = filePath;
    }
    setPoliesToRequestData(requestData);
    setUserAgentToRequestData(requestData);
    // Stored before the hand-over, as the listener may be called on another thread before this
    // method returns. A refusal in the second half therefore leaves a valid id behind together
    // with the error.
    requestId = requestData->requestId;
    return enqueueRequest(std::move(clientData));
}

// Nothing is tracked until the last step, so a refusal here reaches the caller through the return
// value alone, with no listener call.
HttpClientError::Error MultiHttpClientImpl::enqueueRequest(std::shared_ptr<MultiHttpClientData> clientData) {
    auto requestData = clientData->getHttpRequestData();
    clientData->provideEasyCURLConnection();
    // Every refusal from here on gives the lent handle back first; it also breaks the cycle between the two.
    auto refuse = [&](HttpClientError::Error error) {
        requestData->returnEasyCURLConnection();
        return error;
    };
    try {
        if (!CurlHttpUtils::configureEasyRequest(requestData)) {
            VYN_LOG_WARNING(kLogger) << logPrefix_ << "The request " << requestData->formattedRequestID()
                                     << " could not be configured.";
            return refuse(HttpClientError::INVALID_PARAMETER_ERROR);
        }
    } catch (const std::logic_error& error) {
        // The edge state is not initialised yet: an edge rule that cannot be read is a policy not enforced.
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "The request " << requestData->formattedRequestID()
                                 << " could not be configured: " << error.what();
        return refuse(HttpClientError::POLICY_NOT_ENFORCED_ERROR);
    }
    // Both policy steps act on the configured handle's request and stop at the first failure: a
    // POLICY_NOT_ENFORCED_ERROR here, for instance, is returned under the same name and the next
    // step does not run.
    if (auto error = policyStepError(requestData->enforceIpFamilyPreferencePolicy());
        error != HttpClientError::SUCCESS) {
        return refuse(error);
    }
    if (auto error = policyStepError(requestData->enforceCommonCriteriaUsagePolicy());
        error != HttpClientError::SUCCESS) {
        return refuse(error);
    }
    VYN_LOG_INFO(kLogger) << logPrefix_ << "Adding data to the queue for request " << requestData->formattedRequestID();
    // Tracking comes before queueing. A worker could otherwise finish the request first, and
    // tracking it afterwards would leave an entry that no outcome removes; a cancel in between
    // would also miss it.
    processing_->track(clientData);
    processing_->queueClientData(std::move(clientData));
    return HttpClientError::SUCCESS;
}

// Reaches the requests already tracked. One that another thread is still preparing is not among
// them and goes ahead.
void MultiHttpClientImpl::cancelAllRequests() {
    VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Canceling all requests.";
    processing_->clearTransfers();
}

void MultiHttpClientImpl::clearUnresolvedHostCache() {
    processing_->clearUnresolvedHostCache();
}

void MultiHttpClientImpl::setCurlAnswerEvaluator(std::shared_ptr<CurlAnswerEvaluator> evaluator) {
    // Replacing null here, with the constructor's default, keeps answerEvaluator_ from ever being
    // null, so its readers need no check.
    if (!evaluator) {
        evaluator = std::make_shared<CurlAnswerEvaluator>();
    }
    vyn::ScopedLock lock(evaluatorMutex_);
    // The swap leaves the previous evaluator in the parameter, so if this was its last holder it
    // is destroyed after the mutex is released.
    answerEvaluator_.swap(evaluator);
    lock.unlock();
}

std::shared_ptr<CurlAnswerEvaluator> MultiHttpClientImpl::getCurlAnswerEvaluator() const {
    vyn::ScopedLock lock(evaluatorMutex_);
    // The copy is made under the lock and keeps the evaluator alive for the caller even if it is
    // replaced right afterwards.
    return answerEvaluator_;
}

void MultiHttpClientImpl::setPoliesToRequestData(const std::shared_ptr<HttpRequestData>& requestData) {
    // The work is done by a shared function; the callback lets it ask this client whether the
    // failure of a given policy may be ignored.
    setPoliciesToRequestData(
        *requestData, *this, [this](const auto& policy) { return policyFailureCanBeIgnored(policy); },
        "CommonCriteria usage policy not available.");
}

void MultiHttpClientImpl::setUserAgentToRequestData(const std::shared_ptr<HttpRequestData>& requestData) {
    // The qualification is needed: inside the class the bare name finds this method, which takes a
    // shared pointer, and hides the namespace's function.
    http::setUserAgentToRequestData(*requestData);
}

}  // namespace vyn::http
