#include "vyn/netutils/EdgeHttpAdapter.h"

#include <utility>

#include "vyn/edge/EdgeUtils.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace vyn::netutils::adapters {
namespace {

constexpr char kEdgeHostPrefix[] = "movra-edge.";

constexpr long kConnectionTimeoutMs = 10000;
constexpr long kTransferTimeoutMs = 30000;

using Result = edge::EdgeConfigHttpClient::Result;

std::shared_ptr<http::Request> buildRequest(const edge::HttpClientRequest& record) {
    auto request = std::make_shared<http::Request>(record.url);
    http::HttpRequestOptions& options = *request->getOptions();
    options.setUseSNI(true);
    auto credentials = std::make_shared<http::Credentials>();
    if (record.token.isEmpty()) {
        credentials->userName = record.userName;
        credentials->password = record.password;
        options.authType = http::AuthenticationType::HTTP_BASIC;
    } else {
        credentials->token = record.token;
        options.authType = http::AuthenticationType::OAUTH;
    }
    options.credentials = std::move(credentials);
    options.method = http::HttpMethod::GET;
    options.followRedirects = false;
    options.useProvidedIdentity = true;
    options.certIdentityValidationModel = http::IdentityMatchModel::STRICT_MATCH;
    options.identities = {record.domain, std::string(kEdgeHostPrefix) + record.domain};
    options.headers->emplace_back("User-Agent", edge::EdgeUtils::getInstance()->getUserAgent());
    options.connectionTimeout = kConnectionTimeoutMs;
    options.transferTimeout = kTransferTimeoutMs;
    options.acceptableProtocols =
        http::HttpRequestOptions::TLS_1_0 | http::HttpRequestOptions::TLS_1_1 | http::HttpRequestOptions::TLS_1_2;
    if (!record.xAuthCookie.isEmpty()) {
        options.cookies.push_back(record.xAuthCookie);
    }
    return request;
}

Result toEdgeResult(http::HttpClientResult::Result result) {
    using R = http::HttpClientResult;
    switch (result) {
        case R::SUCCESS:
            return Result::SUCCESS;
        case R::URL_NOT_SET_ERROR:
        case R::HTTP_CONFIGURATION_ERROR:
            return Result::INTERNAL_ERROR;
        case R::UNRESOLVED_HOST_ERROR:
            return Result::FAILED_TO_RESOLVE_HOST;
        case R::HOST_UNREACHABLE_ERROR:
        case R::CONNECTION_TIMEOUT_ERROR:
            return Result::CONNECTION_FAILED;
        case R::CERTIFICATE_VALIDATION_ERROR:
        case R::CLIENT_CERTIFICATE_ERROR:
            return Result::CERTIFICATE_VALIDATION_ERROR;
        case R::SSL_CONNECTION_ERROR:
            return Result::SSL_CONNECTION_ERROR;
        default:
            return Result::UNKNOWN_ERROR;
    }
}

}  // namespace

EdgeHttpAdapter::EdgeHttpAdapter() = default;

EdgeHttpAdapter::~EdgeHttpAdapter() = default;

void EdgeHttpAdapter::setCustomHttpClientForTesting(std::shared_ptr<http::BasicHttpClient> client) {
    customClient_ = std::move(client);
}

Result EdgeHttpAdapter::execute(const edge::HttpClientRequest& request, edge::HttpClientResponse& response) {
    std::shared_ptr<http::BasicHttpClient> client = customClient_;
    if (!client) {
        // A fetch of the edge configuration must itself never be rewritten for the edge.
        client = NetUtilsFactory().createBasicHttpClient();
        client->addPolicy(http::EdgePolicy::NEVER_USE_EDGE_POLICY);
    }
    http::Response answer;
    const Result result = toEdgeResult(client->execute(buildRequest(request), answer));
    response.statusCode = static_cast<unsigned int>(answer.code);
    response.cookies = answer.cookies;
    response.body = std::move(answer.body);
    return result;
}

}  // namespace vyn::netutils::adapters
