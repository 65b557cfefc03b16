#include "http/transfer/HttpNetworkEvent.h"

#include <array>
#include <string>

#include "framework/util/Ascii.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

constexpr const char* kEdgePrefix = "vynnetutils.edge";
constexpr const char* kFailoverPrefix = "edge.successful.failover";

// The labels that every finished request sends, built once: each is too long for a string's inline room, and the
// reporter takes a string, so a literal would cost a block made and freed per request.
enum HttpLabel { REQUEST_SUCCESSFUL, HOST_UNREACHABLE, UNRESOLVED_HOST };

const std::string& label(HttpLabel which) {
    // Never destroyed: a transfer thread may finish a request while the process exits.
    static const auto* const labels = new std::array<const std::string, 3>{
        "vynnetutils.http.clientRequestSuccessful",
        "vynnetutils.http.hostUnreachableError",
        "vynnetutils.http.unresolvedHostError",
    };
    return (*labels)[which];
}

/// The suffix of a connection failure's label; null for a result that is no connection failure.
const char* connectionFailureSuffix(HttpClientResult::Result result) {
    switch (result) {
        case HttpClientResult::HOST_UNREACHABLE_ERROR:
            return ".hostUnreachableError";
        case HttpClientResult::UNRESOLVED_HOST_ERROR:
            return ".unresolvedHostError";
        case HttpClientResult::CONNECTION_TIMEOUT_ERROR:
            return ".connectionTimeout";
        case HttpClientResult::CERTIFICATE_VALIDATION_ERROR:
            return ".certValidationError";
        default:
            return nullptr;
    }
}

bool serverHeaderIsOneOf(const Response& response, std::initializer_list<std::string_view> servers) {
    const std::string server = ascii::toUpper(response.getHeader("Server"));
    for (const auto candidate : servers) {
        if (server == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isResponseFromOstra(const Response& response) {
    const bool result = serverHeaderIsOneOf(response, {"QZ_C", "QZ_E"});
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool isResponseFromOstraE(const Response& response) {
    const bool result = serverHeaderIsOneOf(response, {"QZ_E"});
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool HttpNetworkEventUtils::isOstra403Response(const Response& response) {
    const bool result = response.code == 403 && isResponseFromOstra(response);
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool HttpNetworkEventUtils::isOstra407Response(const Response& response) {
    const bool result = response.code == 407 && isResponseFromOstra(response);
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool HttpNetworkEventUtils::isOstra500Response(const Response& response) {
    const bool result = response.code == 500 && isResponseFromOstra(response);
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool HttpNetworkEventUtils::isOstra503Response(const Response& response) {
    const bool result = response.code == 503 && isResponseFromOstra(response);
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool HttpNetworkEventUtils::isOstrae502Response(const Response& response) {
    const bool result = response.code == 502 && isResponseFromOstraE(response);
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

HttpNetworkEvent::HttpNetworkEvent(std::shared_ptr<HttpNetworkEventReporter> reporter,
                                   std::shared_ptr<EdgeTransformer> edgeTransformer)
    : reporter_(std::move(reporter)), edgeTransformer_(std::move(edgeTransformer)) {}

void HttpNetworkEvent::notifyNetworkEventReporter(HttpClientResult::Result result,
                                                  const std::shared_ptr<HttpRequestData>& requestData,
                                                  const std::shared_ptr<common::Policy>& edgePolicy) {
    if (!reporter_ || !requestData) {
        return;
    }
    notifyHttpEvents(result);
    if (isEdgeRequest(requestData)) {
        notifyEdgeEvents(result, requestData, edgePolicy);
    }
}

void HttpNetworkEvent::notifyNetworkEventReporter(HttpClientResult::Result result,
                                                  const std::shared_ptr<HttpRequestData>& requestData,
                                                  const std::shared_ptr<common::Policy>& edgePolicy, bool edgeRequest) {
    if (!reporter_ || !requestData) {
        return;
    }
    notifyHttpEvents(result);
    if (edgeRequest) {
        notifyEdgeEvents(result, requestData, edgePolicy);
    }
}

void HttpNetworkEvent::notifyEdgeEvents(HttpClientResult::Result result,
                                        const std::shared_ptr<HttpRequestData>& requestData,
                                        const std::shared_ptr<common::Policy>& edgePolicy) {
    const std::string url = requestData->requestWrapper.request->getOptions()->url;
    notifyConnectionFailureEdgeEvents(result, url, kEdgePrefix);
    notifyHttpErrorEdgeEvents(result, requestData, edgePolicy);
    notifySuccessfulFailoverEdgeEvents(result, requestData);
}

void HttpNetworkEvent::notifyHttpEvents(HttpClientResult::Result result) {
    switch (result) {
        case HttpClientResult::SUCCESS:
            reporter_->hintNetworkIsInUse(label(REQUEST_SUCCESSFUL));
            break;
        case HttpClientResult::HOST_UNREACHABLE_ERROR:
            reporter_->hintNetworkInterfaceMightHaveDropped(label(HOST_UNREACHABLE));
            break;
        case HttpClientResult::UNRESOLVED_HOST_ERROR:
            reporter_->hintNetworkInterfaceMightHaveDropped(label(UNRESOLVED_HOST));
            break;
        default:
            break;
    }
}

void HttpNetworkEvent::notifyConnectionFailureEdgeEvents(HttpClientResult::Result result, const std::string& url,
                                                         const std::string& prefix) {
    if (const char* suffix = connectionFailureSuffix(result)) {
        notifyEdgeInfrastructureEvent(prefix + suffix, url);
    }
}

void HttpNetworkEvent::notifyHttpErrorEdgeEvents(HttpClientResult::Result result,
                                                 const std::shared_ptr<HttpRequestData>& requestData,
                                                 const std::shared_ptr<common::Policy>& edgePolicy) {
    if (result != HttpClientResult::SUCCESS) {
        return;
    }
    const Response& response = requestData->response;
    const char* label = nullptr;
    if (isOauthExpiredResponse(requestData, edgePolicy)) {
        label = "vynnetutils.edge.oauthExpired";
    } else if (HttpNetworkEventUtils::isOstra407Response(response)) {
        label = "vynnetutils.edge.authenticationRequired";
    } else if (HttpNetworkEventUtils::isOstra500Response(response)) {
        label = "vynnetutils.edge.internalServerError";
    } else if (HttpNetworkEventUtils::isOstra503Response(response)) {
        label = "vynnetutils.edge.serviceUnavailable";
    } else if (HttpNetworkEventUtils::isOstrae502Response(response)) {
        label = "vynnetutils.edge.nextHopFailed";
    }
    if (label != nullptr) {
        notifyEdgeInfrastructureEvent(label, requestData->requestWrapper.request->getOptions()->url);
    }
}

void HttpNetworkEvent::notifySuccessfulFailoverEdgeEvents(HttpClientResult::Result result,
                                                          const std::shared_ptr<HttpRequestData>& requestData) {
    if (result != HttpClientResult::SUCCESS || !isFailedOverEdgeRequest(requestData)) {
        return;
    }
    for (const auto& failed : requestData->getFailedUrlInfo()) {
        notifyConnectionFailureEdgeEvents(failed.result, failed.url, kFailoverPrefix);
    }
}

void HttpNetworkEvent::notifyEdgeInfrastructureEvent(const std::string& label, const std::string& url) {
    const std::string host = HttpUtils::extractHostFromHttpUrl(url);
    VYN_LOG_DEBUG(kLogger) << "generating edgeInfrastructureEvent: '" << label << "' host: '" << log::pii(host) << "'";
    reporter_->edgeInfrastructureEvent(label, host);
}

bool HttpNetworkEvent::isEdgeRequest(const std::shared_ptr<HttpRequestData>& requestData) {
    return edgeTransformer_ && edgeTransformer_->isRequestTransformed(requestData->requestWrapper);
}

bool HttpNetworkEvent::isFailedOverEdgeRequest(const std::shared_ptr<HttpRequestData>& requestData) {
    const bool result = !requestData->getFailedUrlInfo().empty() && isEdgeRequest(requestData);
    VYN_LOG_DEBUG(kLogger) << "result: " << result;
    return result;
}

bool HttpNetworkEvent::isOauthExpiredResponse(const std::shared_ptr<HttpRequestData>& requestData,
                                              const std::shared_ptr<common::Policy>& edgePolicy) {
    return HttpNetworkEventUtils::isOstra403Response(requestData->response) &&
           requestData->requestWrapper.request->getOptions()->authType == AuthenticationType::OAUTH &&
           edgePolicy != EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN_POLICY;
}

}  // namespace vyn::http
