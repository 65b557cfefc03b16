#pragma once

#include <memory>

#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpNetworkEvent.h"
#include "vyn/common/Policy.h"
#include "vyn/framework/PlainMutex.h"
#include "vyn/http/CurlAnswerEvaluator.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpNetworkEventReporter.h"

namespace vyn::http {

class HttpRequestData;

/// What a client keeps for its transfers: the easy handle it lends to one request at a time, the answer evaluator,
/// the edge-usage policy of the request being run with the flag that lets its failure be ignored, the edge
/// transformer and the network-event mapper.
///
/// Always held by std::shared_ptr (see build). Every member is safe on any thread. provideEasyCURLConnection blocks
/// until the handle is free; the return of a request data wakes one waiter.
class HttpClientData : public std::enable_shared_from_this<HttpClientData> {
public:
    static std::shared_ptr<HttpClientData> build(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                                 std::shared_ptr<EdgeTransformer> edgeTransformer);
    virtual ~HttpClientData();
    HttpClientData(const HttpClientData&) = delete;
    HttpClientData& operator=(const HttpClientData&) = delete;

    /// Lends the connection to `consumer`, waiting without limit until it is free; returns at once when the
    /// consumer holds a connection already.
    void provideEasyCURLConnection(const std::shared_ptr<HttpRequestData>& consumer);
    /// Marks the connection free. Called by HttpRequestData::returnEasyCURLConnection only.
    void onEasyCURLConnectionReturned();

    std::shared_ptr<EasyCURLConnection> getEasyCURLConnection() const;
    /// Replaces the connection by a new one with a fresh handle; a request that still holds the old one keeps it
    /// valid until it lets go.
    void resetEasyCURLConnection();

    std::shared_ptr<CurlAnswerEvaluator> getCurlAnswerEvaluator() const;
    void setCurlAnswerEvaluator(std::shared_ptr<CurlAnswerEvaluator> evaluator);
    std::shared_ptr<common::Policy> getEdgePolicy() const;
    void setEdgePolicy(std::shared_ptr<common::Policy> policy);
    bool getEdgeUsagePolicyCanBeIgnored() const;
    void setEdgeUsagePolicyCanBeIgnored(bool canBeIgnored);

    HttpNetworkEvent httpNetworkEvent;
    const std::shared_ptr<EdgeTransformer> edgeTransformer;

protected:
    HttpClientData(std::shared_ptr<HttpNetworkEventReporter> reporter,
                   std::shared_ptr<EdgeTransformer> edgeTransformer);
    /// The same with `connection` in place of a new one, and `evaluator`, unless null, in place of the default one.
    HttpClientData(std::shared_ptr<HttpNetworkEventReporter> reporter, std::shared_ptr<EdgeTransformer> edgeTransformer,
                   std::shared_ptr<EasyCURLConnection> connection,
                   std::shared_ptr<CurlAnswerEvaluator> evaluator = nullptr);

private:
    /// Never taken twice by one thread; a plain mutex is cheaper than the recursive kind on every request.
    mutable PlainMutex mutex_;
    std::shared_ptr<common::Policy> edgePolicy_ VYN_GUARDED_BY(mutex_);
    bool edgeUsagePolicyCanBeIgnored_ VYN_GUARDED_BY(mutex_) = false;
    std::shared_ptr<EasyCURLConnection> easyCurlConnection_ VYN_GUARDED_BY(mutex_);
    std::shared_ptr<CurlAnswerEvaluator> curlAnswerEvaluator_ VYN_GUARDED_BY(mutex_);
    /// Set while the connection is free, as an auto-reset event: each lending takes it, and a return sets it again and
    /// wakes one waiting lender.
    bool connectionAvailable_ VYN_GUARDED_BY(mutex_) = true;
    /// The lenders waiting for the connection: a return that finds none has nobody to wake.
    unsigned int lendersWaiting_ VYN_GUARDED_BY(mutex_) = 0;
    PlainCondition connectionReturned_;
};

/// The client data of one transfer of the multiplexed client, which holds that transfer's request data. While the
/// connection is lent the two hold each other; returning the connection breaks the cycle.
class MultiHttpClientData : public HttpClientData {
public:
    static std::shared_ptr<MultiHttpClientData> build(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                                      std::shared_ptr<EdgeTransformer> edgeTransformer,
                                                      std::shared_ptr<HttpRequestData> requestData);
    /// The same, lending `connection`, which must hold libcurl's defaults, in place of a new one, and judging the
    /// answer with `evaluator`, unless null, in place of the default one.
    static std::shared_ptr<MultiHttpClientData> build(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                                      std::shared_ptr<EdgeTransformer> edgeTransformer,
                                                      std::shared_ptr<HttpRequestData> requestData,
                                                      std::shared_ptr<EasyCURLConnection> connection,
                                                      std::shared_ptr<CurlAnswerEvaluator> evaluator = nullptr);
    ~MultiHttpClientData() override;

    /// Lends this data's own connection to its request data; never waits.
    void provideEasyCURLConnection();
    std::shared_ptr<HttpRequestData> getHttpRequestData() const { return httpRequestData_; }

private:
    MultiHttpClientData(std::shared_ptr<HttpNetworkEventReporter> reporter,
                        std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<HttpRequestData> requestData,
                        std::shared_ptr<EasyCURLConnection> connection, std::shared_ptr<CurlAnswerEvaluator> evaluator);

    const std::shared_ptr<HttpRequestData> httpRequestData_;
};

}  // namespace vyn::http
