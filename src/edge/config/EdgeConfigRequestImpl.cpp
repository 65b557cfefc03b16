#include "vyn/edge/EdgeConfigRequestImpl.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "edge/config/UrlQuery.h"
#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeConfigResponse.h"
#include "vyn/framework/Base64.h"
#include "vyn/ip/IpUtils.h"
#include "vyn/platform/Diagnostics.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

constexpr auto kClientResultNames = nameTable<EdgeConfigHttpClient::Result>({
    {EdgeConfigHttpClient::SUCCESS, "SUCCESS"},
    {EdgeConfigHttpClient::CERTIFICATE_VALIDATION_ERROR, "CERTIFICATE_VALIDATION_ERROR"},
    {EdgeConfigHttpClient::CONNECTION_FAILED, "CONNECTION_FAILED"},
    {EdgeConfigHttpClient::SSL_CONNECTION_ERROR, "SSL_CONNECTION_ERROR"},
    {EdgeConfigHttpClient::FAILED_TO_RESOLVE_HOST, "FAILED_TO_RESOLVE_HOST"},
    {EdgeConfigHttpClient::INTERNAL_ERROR, "INTERNAL_ERROR"},
    {EdgeConfigHttpClient::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
});

using R = EdgeConfigRequest::Result;
constexpr auto kRequestResultNames = nameTable<R>({
    {R::SUCCESS, "SUCCESS"},
    {R::ILLEGAL_ARGUMENT, "ILLEGAL_ARGUMENT"},
    {R::FAILED_TO_PARSE_RESPONSE, "FAILED_TO_PARSE_RESPONSE"},
    {R::CERTIFICATE_VALIDATION_ERROR, "CERTIFICATE_VALIDATION_ERROR"},
    {R::CONNECTION_FAILED, "CONNECTION_FAILED"},
    {R::SSL_CONNECTION_ERROR, "SSL_CONNECTION_ERROR"},
    {R::FAILED_TO_RESOLVE_HOST, "FAILED_TO_RESOLVE_HOST"},
    {R::AUTHENTICATION_FAILED, "AUTHENTICATION_FAILED"},
    {R::UNSUCCESSFUL_RESPONSE, "UNSUCCESSFUL_RESPONSE"},
    {R::INTERNAL_ERROR, "INTERNAL_ERROR"},
    {R::FAILED_TO_REFRESH_COOKIE, "FAILED_TO_REFRESH_COOKIE"},
    {R::TOO_MANY_REQUESTS, "TOO_MANY_REQUESTS"},
    {R::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
});

R resultOfFailedTransfer(EdgeConfigHttpClient::Result result) {
    switch (result) {
        case EdgeConfigHttpClient::CERTIFICATE_VALIDATION_ERROR:
            return R::CERTIFICATE_VALIDATION_ERROR;
        case EdgeConfigHttpClient::CONNECTION_FAILED:
            return R::CONNECTION_FAILED;
        case EdgeConfigHttpClient::SSL_CONNECTION_ERROR:
            return R::SSL_CONNECTION_ERROR;
        case EdgeConfigHttpClient::FAILED_TO_RESOLVE_HOST:
            return R::FAILED_TO_RESOLVE_HOST;
        case EdgeConfigHttpClient::INTERNAL_ERROR:
            return R::INTERNAL_ERROR;
        default:
            return R::UNKNOWN_ERROR;
    }
}

/// Parses a configuration answer into `config` and keeps its text.
R acceptConfiguration(const HttpClientResponse& response, EdgeConfig& config, std::string& body) {
    const EdgeConfigResponse::Result parsed = EdgeConfigResponse(response).parse(config);
    if (parsed != EdgeConfigResponse::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "Failed to parse Edge Config Response: " << parsed;
        return R::FAILED_TO_PARSE_RESPONSE;
    }
    body.assign(response.body.data(),
                ::strnlen(response.body.data(), response.body.size()));  // as text, up to a zero byte
    return R::SUCCESS;
}

R acceptRefresh(const HttpClientResponse& response, EdgeConfig& config) {
    if (response.cookies.empty()) {
        return R::FAILED_TO_REFRESH_COOKIE;
    }
    for (const auto& cookie : response.cookies) {
        config.addCookie(cookie);
    }
    return R::SUCCESS;
}

}  // namespace

EdgeConfigHttpClient::~EdgeConfigHttpClient() = default;
EdgeConfigRequest::~EdgeConfigRequest() = default;

std::ostream& operator<<(std::ostream& os, EdgeConfigHttpClient::Result result) {
    return kClientResultNames.print(os, result);
}

std::ostream& operator<<(std::ostream& os, EdgeConfigRequest::Result result) {
    return kRequestResultNames.print(os, result);
}

bool isRequestParamValid(const EdgeConfigParams& params) {
    if (params.host.empty()) {
        VYN_LOG_ERROR(kLogger) << "host not set";
        return false;
    }
    if (params.port == 0) {
        VYN_LOG_ERROR(kLogger) << "port not set";
        return false;
    }
    if (params.domain.empty()) {
        VYN_LOG_ERROR(kLogger) << "domain not set";
        return false;
    }
    if (!params.token.isEmpty()) {
        return true;
    }
    if (params.userName.empty()) {
        VYN_LOG_ERROR(kLogger) << "username not set";
        return false;
    }
    if (params.password.isEmpty()) {
        VYN_LOG_ERROR(kLogger) << "password not set";
        return false;
    }
    return true;
}

void buildUrlWithBase64Domain(std::ostream& url, const EdgeConfigParams& params) {
    const std::string hostWithPort = ip::IpUtils::appendPortToAddress(params.host, params.port);
    if (hostWithPort.empty()) {
        VYN_LOG_ERROR(kLogger) << "Unable to append the port to this hostname: " << log::pii(params.host);
        return;
    }
    url << "https://" << hostWithPort << "/"
        << base64urlEncode(reinterpret_cast<const unsigned char*>(params.domain.data()),
                           static_cast<unsigned int>(params.domain.size()), false);
}

EdgeConfigRequestImpl::EdgeConfigRequestImpl(std::shared_ptr<EdgeConfigHttpClient> httpClient)
    : httpClient_(std::move(httpClient)) {}

EdgeConfigRequestImpl::~EdgeConfigRequestImpl() = default;

std::string EdgeConfigRequestImpl::createRequestUrl(const EdgeConfigParams& params) {
    std::ostringstream url;
    buildUrlWithBase64Domain(url, params);
    url << (params.refresh ? "/get_edge_refresh" : "/get_edge_config");
    UrlQuery query(url);
    if (params.refresh && params.ttlZero) {
        query.add("ttl=0");
    }
    for (const auto& name : params.serviceNames) {
        query.add("service_name=" + percentEncode(name));
    }
    std::string text = url.str();
    VYNDiagnostics::DiagnosticsWrapper::AddRecord(VYNDiagnostics::RECORD_INFO, VYNDiagnostics::SECTION_EDGE,
                                                  "Edge Configuration", text, 2, "", "");
    return text;
}

EdgeConfigRequest::Result EdgeConfigRequestImpl::execute(const EdgeConfigParams& params, EdgeConfig& config,
                                                         std::string& body) {
    if (!isRequestParamValid(params)) {
        return ILLEGAL_ARGUMENT;
    }
    HttpClientRequest request{createRequestUrl(params), params.userName, params.password, params.token, params.domain,
                              params.xAuthCookie};
    HttpClientResponse response;
    const EdgeConfigHttpClient::Result transfer = httpClient_->execute(request, response);
    VYN_LOG_DEBUG(kLogger) << "*-----* "
                           << "Get Edge Config HTTP Result: " << transfer
                           << ", HTTP Response Code: " << response.statusCode;
    if (transfer != EdgeConfigHttpClient::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "Edge Config Request failed, httpResult: " << transfer;
        return resultOfFailedTransfer(transfer);
    }
    switch (response.statusCode) {
        case 401:
        case 403:
            VYN_LOG_ERROR(kLogger) << "Edge Config Authentication failed";
            return AUTHENTICATION_FAILED;
        case 429:
            VYN_LOG_ERROR(kLogger) << "Edge Auth Failed - Too Many Edge Auth Requests sent for this user - review "
                                      "OSTRA rate limiting settings ( \"Maximum authentications per period\" / "
                                      "\"Rate Control period\" )";
            return TOO_MANY_REQUESTS;
        case 200:
            return params.refresh ? acceptRefresh(response, config) : acceptConfiguration(response, config, body);
        default:
            VYN_LOG_ERROR(kLogger) << "Edge Config Unsuccessful response, httpResponseCode: " << response.statusCode;
            return UNSUCCESSFUL_RESPONSE;
    }
}

}  // namespace vyn::edge
