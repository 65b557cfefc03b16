#pragma once

#include <memory>
#include <string>

#include "vyn/common/Policy.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/HttpNetworkEventReporter.h"

namespace vyn::http {

class HttpRequestData;
struct Response;

/// Turns the outcome of a finished request into named network hints and, for requests rewritten for the edge, into
/// labelled edge-infrastructure events.
///
/// Immutable after construction; called by the engines on their transfer threads, once per finished request and
/// before the listener. Without a reporter nothing is sent; without a transformer no request counts as an edge
/// request.
class HttpNetworkEvent {
public:
    HttpNetworkEvent(std::shared_ptr<HttpNetworkEventReporter> reporter,
                     std::shared_ptr<EdgeTransformer> edgeTransformer);

    /// `result` is the final one, after failover; `edgePolicy` is the client's edge-usage policy.
    void notifyNetworkEventReporter(HttpClientResult::Result result,
                                    const std::shared_ptr<HttpRequestData>& requestData,
                                    const std::shared_ptr<common::Policy>& edgePolicy);
    /// The same for a caller that has just asked the transformer whether the request was rewritten for the edge
    /// (`edgeRequest`), and changed nothing since that the answer depends on.
    void notifyNetworkEventReporter(HttpClientResult::Result result,
                                    const std::shared_ptr<HttpRequestData>& requestData,
                                    const std::shared_ptr<common::Policy>& edgePolicy, bool edgeRequest);

private:
    void notifyHttpEvents(HttpClientResult::Result result);
    void notifyEdgeEvents(HttpClientResult::Result result, const std::shared_ptr<HttpRequestData>& requestData,
                          const std::shared_ptr<common::Policy>& edgePolicy);
    void notifyConnectionFailureEdgeEvents(HttpClientResult::Result result, const std::string& url,
                                           const std::string& prefix);
    void notifyHttpErrorEdgeEvents(HttpClientResult::Result result, const std::shared_ptr<HttpRequestData>& requestData,
                                   const std::shared_ptr<common::Policy>& edgePolicy);
    void notifySuccessfulFailoverEdgeEvents(HttpClientResult::Result result,
                                            const std::shared_ptr<HttpRequestData>& requestData);
    void notifyEdgeInfrastructureEvent(const std::string& label, const std::string& url);
    bool isEdgeRequest(const std::shared_ptr<HttpRequestData>& requestData);
    bool isFailedOverEdgeRequest(const std::shared_ptr<HttpRequestData>& requestData);
    bool isOauthExpiredResponse(const std::shared_ptr<HttpRequestData>& requestData,
                                const std::shared_ptr<common::Policy>& edgePolicy);

    std::shared_ptr<HttpNetworkEventReporter> reporter_;
    std::shared_ptr<EdgeTransformer> edgeTransformer_;
};

/// Whether the answer came from an edge server: its "Server" header, upper-cased, is exactly "QZ_C" or "QZ_E".
bool isResponseFromOstra(const Response& response);
/// Whether the answer came from an edge node: its "Server" header, upper-cased, is exactly "QZ_E".
bool isResponseFromOstraE(const Response& response);

/// Edge-server answers that say something about the edge infrastructure.
class HttpNetworkEventUtils {
public:
    HttpNetworkEventUtils() = delete;

    static bool isOstra403Response(const Response& response);
    static bool isOstra407Response(const Response& response);
    static bool isOstra500Response(const Response& response);
    static bool isOstra503Response(const Response& response);
    static bool isOstrae502Response(const Response& response);
};

}  // namespace vyn::http
