#pragma once

#include <memory>
#include <string>

#include <curl/curl.h>

#include "http/transfer/HttpClientData.h"
#include "http/transfer/HttpRequestData.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Task.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/CurlAnswerEvaluator.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpNetworkEventReporter.h"

namespace vyn::http {

/// The outcome that performRequest hands to executeImpl's completion callback.
struct HttpRequestResult {
    HttpClientResult::Result result = HttpClientResult::SUCCESS;
    /// The request ended before an answer was evaluated: no event is reported and nothing is collected.
    bool finishedEarly = false;
};

/// Where the proxy-authentication handler delivers the outcome of a request from its own thread, and where executeImpl
/// waits for it.
struct RequestCompletion;
/// Where performRequest leaves the outcome of a request: at once, or through a RequestCompletion.
struct RequestOutcome;

/// Runs one admitted request on the calling thread: borrows the client's handle, configures and performs it with
/// URL failover, hands a proxy's demand for credentials to the proxy-authentication handler and waits, without a
/// time-out, for its answer; then collects addresses and cookies and reports the network event.
VYN_EXPORT HttpClientResult::Result executeImpl(const std::shared_ptr<HttpClientData>& clientData,
                                                const std::shared_ptr<HttpRequestData>& requestData);
/// One whole attempt at the request, failover included; the outcome goes to `outcome`, at once or, on the
/// proxy-authentication road, from whichever function the handler runs.
VYN_EXPORT void performRequest(const std::shared_ptr<HttpClientData>& clientData,
                               const std::shared_ptr<HttpRequestData>& requestData, RequestOutcome& outcome);
VYN_EXPORT CURLcode performCurlRequest(const std::shared_ptr<HttpRequestData>& requestData);
/// Takes the edge's own cookies out of a successful answer, as the client's edge policy decides.
VYN_EXPORT void removeTransformedCookies(const std::shared_ptr<HttpClientData>& clientData,
                                         const std::shared_ptr<HttpRequestData>& requestData);

class VYN_EXPORT BasicHttpClientImpl final : public BasicHttpClient,
                                             public std::enable_shared_from_this<BasicHttpClientImpl> {
public:
    static std::shared_ptr<BasicHttpClientImpl> buildBasicHttpClientImpl(
        std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
        std::shared_ptr<vyn::ThreadPool> threadPool, std::shared_ptr<HttpNetworkEventReporter> reporter);
    ~BasicHttpClientImpl() override;

    HttpClientResult::Result execute(std::shared_ptr<Request> request, Response& response) override;
    HttpClientError::Error executeAsync(std::shared_ptr<Request> request, unsigned int& requestId) override;
    HttpClientError::Error downloadAsync(std::shared_ptr<Request> request, unsigned int& requestId,
                                         const std::string& filePath) override;
    HttpClientError::Error uploadAsync(std::shared_ptr<Request> request, unsigned int& requestId,
                                       const std::string& filePath) override;

    std::shared_ptr<EasyCURLConnection> getEasyCURLConnection() const;
    /// Decides results and failover for every later transfer.
    void setCurlAnswerEvaluator(std::shared_ptr<CurlAnswerEvaluator> evaluator);

    /// One submitted request. Runs on a pool thread; destroyed unrun, it reports REQUEST_LOST on the destroying
    /// thread. A run that ends by an exception, of whatever type, before the listener heard an outcome reports
    /// UNKNOWN_ERROR. It holds the client's data, not the client, so it runs on after the host released the client.
    class AsyncTask : public vyn::Task, public std::enable_shared_from_this<AsyncTask> {
    public:
        AsyncTask(std::shared_ptr<HttpClientData> clientData, std::shared_ptr<HttpRequestData> requestData);
        void execute() override;
        ~AsyncTask() override;

    private:
        void run();
        /// Answers or fails a request that the edge refused, as decided for both roads; false when that ends it.
        bool actOnEdgeRefusal();
        void onAuthenticationFailed();
        /// Every outcome of a run reaches the listener through these two, which note that it did.
        void tellResponse(HttpClientListener& listener);
        void tellFailure(HttpClientListener& listener, HttpClientResult::Result result);
        /// Gives back the handle, and tells a listener that has heard nothing yet of UNKNOWN_ERROR.
        void endAfterThrow(const char* what);

        std::shared_ptr<HttpClientData> clientData_;
        std::shared_ptr<HttpRequestData> requestData_;
        bool executed_ = false;
        bool told_ = false;
    };

private:
    BasicHttpClientImpl(const std::set<std::shared_ptr<common::Policy>>& policies,
                        std::shared_ptr<EdgeTransformer> edgeTransformer, std::shared_ptr<CertVerifier> certVerifier,
                        std::shared_ptr<vyn::ThreadPool> threadPool,
                        std::shared_ptr<HttpNetworkEventReporter> reporter);

    HttpClientError::Error enqueueRequest(const std::shared_ptr<Request>& request,
                                          HTTPFileOperation::Method fileOperation, const std::string& filePath,
                                          unsigned int& requestId);
    HttpClientResult::Result onAuthentiactionFailed(const std::shared_ptr<HttpRequestData>& requestData,
                                                    Response& response);
    void setPoliesToRequestData(const std::shared_ptr<HttpRequestData>& requestData);
    /// The same with the client's policies of those natures as the caller read them.
    void setPoliesToRequestData(const std::shared_ptr<HttpRequestData>& requestData,
                                const std::shared_ptr<common::Policy>& ipFamily,
                                const std::shared_ptr<common::Policy>& commonCriteria,
                                const std::shared_ptr<common::Policy>& failureManagement);
    void setUserAgentToRequestData(const std::shared_ptr<HttpRequestData>& requestData);

    std::shared_ptr<CertVerifier> certVerifier_;
    std::shared_ptr<vyn::ThreadPool> threadPool_;
    std::shared_ptr<HttpClientData> clientData_;
};

}  // namespace vyn::http
