/*
 * Lends one easy handle to one request at a time and keeps the settings that go with it. A lender
 * waits under the mutex until the connection is free, takes the flag and then hands the connection
 * to the request data; the return sets the flag again and wakes a waiting lender. The setters swap
 * the new value in under the same mutex and let the old one go after it. The multiplexed variant
 * reuses this lending for the single request data it holds.
 */
#include "http/transfer/HttpClientData.h"

#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

}  // namespace

HttpClientData::HttpClientData(std::shared_ptr<HttpNetworkEventReporter> reporter,
                               std::shared_ptr<EdgeTransformer> transformer)
    : HttpClientData(std::move(reporter), std::move(transformer), std::make_shared<EasyCURLConnection>()) {}

HttpClientData::HttpClientData(std::shared_ptr<HttpNetworkEventReporter> reporter,
                               std::shared_ptr<EdgeTransformer> transformer,
                               std::shared_ptr<EasyCURLConnection> connection,
                               std::shared_ptr<CurlAnswerEvaluator> evaluator)
    : httpNetworkEvent(std::move(reporter), transformer),
      edgeTransformer(std::move(transformer)),
      easyCurlConnection_(std::move(connection)),
      curlAnswerEvaluator_(evaluator ? std::move(evaluator) : std::make_shared<CurlAnswerEvaluator>()) {}

HttpClientData::~HttpClientData() = default;

std::shared_ptr<HttpClientData> HttpClientData::build(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                                      std::shared_ptr<EdgeTransformer> edgeTransformer) {
    // std::make_shared cannot reach the protected constructor. The object must be owned by a
    // shared_ptr before any lending, since provideEasyCURLConnection calls shared_from_this, which
    // throws std::bad_weak_ptr without an owner.
    return std::shared_ptr<HttpClientData>(new HttpClientData(std::move(reporter), std::move(edgeTransformer)));
}

void HttpClientData::provideEasyCURLConnection(const std::shared_ptr<HttpRequestData>& consumer) {
    // Without this check a request that already holds this connection would wait below for a
    // return that only it can make.
    if (consumer->lentConnection() != nullptr) {
        VYN_LOG_DEBUG(kLogger) << "The provided consumer already owns a curl connection";
        return;
    }
    std::shared_ptr<EasyCURLConnection> connection;
    {
        PlainLock lock(mutex_);
        if (!connectionAvailable_) {
            ++lendersWaiting_;
            // The wait gives up the mutex, so that a return can get in. The condition is tested
            // again on waking, because another lender may have taken the connection first.
            connectionReturned_.wait(mutex_, [this]() VYN_REQUIRES(mutex_) { return connectionAvailable_; });
            --lendersWaiting_;
        }
        // Taken under the same lock that saw the flag set, so two lenders cannot both find the
        // connection free. The pointer is read only after the wait, so a lender that waited
        // through a reset gets the new connection.
        connectionAvailable_ = false;
        connection = easyCurlConnection_;
    }
    // Called with the mutex released, as the mutex is not recursive and the request's way of
    // giving back leads to onEasyCURLConnectionReturned, which locks it.
    consumer->consumeEasyCURLConnection(std::move(connection), shared_from_this());
}

// With one request holding the connection and two lenders waiting, lendersWaiting_ is 2. The
// return sets the flag and wakes one of them, which clears the flag and brings the count to 1; the
// other sleeps on until the next return.
void HttpClientData::onEasyCURLConnectionReturned() {
    PlainLock lock(mutex_);
    connectionAvailable_ = true;
    if (lendersWaiting_ > 0) {
        connectionReturned_.notifyOne();
    }
}

std::shared_ptr<EasyCURLConnection> HttpClientData::getEasyCURLConnection() const {
    PlainLock lock(mutex_);
    return easyCurlConnection_;
}

// Leaves connectionAvailable_ alone: if the old connection is lent out at this moment, the next
// lender still waits for its return and then gets the new one. The new handle is made before
// locking, to keep that work outside the mutex.
void HttpClientData::resetEasyCURLConnection() {
    auto fresh = std::make_shared<EasyCURLConnection>();
    PlainLock lock(mutex_);
    easyCurlConnection_.swap(fresh);
    // The old connection goes when `fresh` does, after the lock, or later with the last request that holds it.
    lock.unlock();
}

std::shared_ptr<CurlAnswerEvaluator> HttpClientData::getCurlAnswerEvaluator() const {
    PlainLock lock(mutex_);
    return curlAnswerEvaluator_;
}

void HttpClientData::setCurlAnswerEvaluator(std::shared_ptr<CurlAnswerEvaluator> evaluator) {
    PlainLock lock(mutex_);
    curlAnswerEvaluator_.swap(evaluator);
    // The previous evaluator now sits in the parameter and is released after the mutex, so its
    // destructor, should it run here, does not run under the lock.
    lock.unlock();
}

std::shared_ptr<common::Policy> HttpClientData::getEdgePolicy() const {
    PlainLock lock(mutex_);
    return edgePolicy_;
}

void HttpClientData::setEdgePolicy(std::shared_ptr<common::Policy> policy) {
    PlainLock lock(mutex_);
    edgePolicy_.swap(policy);
    lock.unlock();
}

bool HttpClientData::getEdgeUsagePolicyCanBeIgnored() const {
    PlainLock lock(mutex_);
    return edgeUsagePolicyCanBeIgnored_;
}

void HttpClientData::setEdgeUsagePolicyCanBeIgnored(bool canBeIgnored) {
    PlainLock lock(mutex_);
    edgeUsagePolicyCanBeIgnored_ = canBeIgnored;
}

MultiHttpClientData::MultiHttpClientData(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                         std::shared_ptr<EdgeTransformer> edgeTransformer,
                                         std::shared_ptr<HttpRequestData> requestData,
                                         std::shared_ptr<EasyCURLConnection> connection,
                                         std::shared_ptr<CurlAnswerEvaluator> evaluator)
    : HttpClientData(std::move(reporter), std::move(edgeTransformer), std::move(connection), std::move(evaluator)),
      httpRequestData_(std::move(requestData)) {}

MultiHttpClientData::~MultiHttpClientData() = default;

std::shared_ptr<MultiHttpClientData> MultiHttpClientData::build(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                                                std::shared_ptr<EdgeTransformer> edgeTransformer,
                                                                std::shared_ptr<HttpRequestData> requestData) {
    return build(std::move(reporter), std::move(edgeTransformer), std::move(requestData),
                 std::make_shared<EasyCURLConnection>());
}

std::shared_ptr<MultiHttpClientData> MultiHttpClientData::build(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                                                std::shared_ptr<EdgeTransformer> edgeTransformer,
                                                                std::shared_ptr<HttpRequestData> requestData,
                                                                std::shared_ptr<EasyCURLConnection> connection,
                                                                std::shared_ptr<CurlAnswerEvaluator> evaluator) {
    return std::shared_ptr<MultiHttpClientData>(new MultiHttpClientData(std::move(reporter), std::move(edgeTransformer),
                                                                        std::move(requestData), std::move(connection),
                                                                        std::move(evaluator)));
}

void MultiHttpClientData::provideEasyCURLConnection() {
    // The request data must not be null, since the base method dereferences it at once. The base
    // method is named in full because this overload hides it.
    HttpClientData::provideEasyCURLConnection(httpRequestData_);
}

}  // namespace vyn::http
